#pragma once
// Helpers of the import tests: picture files written for a test, running the
// event loop while the import workers work, and an import run to its end.

#include "import/ImportImages.h"
#include "import/ImportState.h"
#include "import/PhotoshopHandOff.h"
#include "import/RawDevelop.h"
#include "platform/codec/ImageCodec.h"
#include "platform/gfx/Context.h"
#include "platform/system/MainThread.h"
#include "support/SessionFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace lv::test {

inline std::filesystem::path importDir()
{
    const auto dir = std::filesystem::path(LV_TEST_OUTPUT_DIR) / "import-files";
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::filesystem::path writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const auto path = importDir() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// An opaque picture of one colour, encoded as PNG or JPEG.
inline std::vector<uint8_t> encodedPicture(int width, int height, bool jpeg = false)
{
    auto context = gfx::Context::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    context->setFillColor({0.2, 0.4, 0.6, 1});
    context->fillRect(gfx::Rect(0, 0, width, height));
    const gfx::ImageRef image = std::move(*context).intoImage();
    auto bytes = jpeg ? codec::encodeJpeg(image->pixels(), {}) : codec::encodePng(image->pixels(), {});
    return bytes ? *bytes : std::vector<uint8_t>{};
}

inline std::filesystem::path writePicture(const std::string& name, int width, int height)
{
    const bool jpeg = name.ends_with(".jpg");
    return writeFile(name, encodedPicture(width, height, jpeg));
}

// Runs the main thread's queue until `done` holds (the workers run meanwhile).
inline bool runUntil(const std::function<bool()>& done, double seconds = 30)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        drainMainThreadQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    drainMainThreadQueue();
    return true;
}

// The shown sheets' answers, as their buttons give them (for the request shown now).
inline void answerConversion(EditorSession& session, bool answer)
{
    const auto& request = importState(session).conversionRequest.get();
    resolveConversionRequest(session, request ? request->id : Uuid(), answer);
}

inline void answerRawDevelop(EditorSession& session, std::optional<RawDevelopSettings> answer)
{
    const auto& request = importState(session).rawDevelop.get();
    finishRawDevelop(session, request ? request->id : Uuid(), std::move(answer));
}

// An import run to its end; `answer` is called whenever a sheet waits.
inline void importAndWait(EditorSession& session, std::vector<std::filesystem::path> files,
                          std::optional<gfx::Point> point = std::nullopt,
                          const std::function<void()>& answer = {})
{
    bool finished = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await importImages(session, std::move(files), point);
        finished = true;
    };
    run();
    ASSERT_TRUE(runUntil([&] {
        const ImportState& imports = importState(session);
        if (answer && (imports.showsRawDevelop.get() || (imports.conversionContinuation.get() != nullptr)))
            answer();
        return finished && !imports.isImporting.get();
    })) << "the import did not finish";
}

} // namespace lv::test
