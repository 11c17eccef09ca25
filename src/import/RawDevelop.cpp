#include "import/RawDevelop.h"

#include "import/ImportState.h"
#include "import/ImportWorkers.h"
#include "platform/codec/RawDecoder.h"
#include "platform/system/Await.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <string>
#include <string_view>

namespace lv {

namespace {

// Name extensions of the camera RAW formats LibRaw reads.
constexpr std::array<std::string_view, 30> rawExtensions = {
    "3fr", "ari", "arw", "bay", "cr2", "cr3", "crw", "dcr", "dng", "erf", "fff", "iiq", "k25", "kdc", "mdc",
    "mef", "mos", "mrw", "nef", "nrw", "orf", "pef", "ptx", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw",
};

ImageImportError::Code importCode(codec::CodecError::Code code)
{
    return code == codec::CodecError::Code::tooLarge ? ImageImportError::Code::tooLarge
                                                     : ImageImportError::Code::unreadable;
}

codec::RawDevelopOptions developOptions(const RawDevelopSettings& settings, double limit, int64_t budget)
{
    codec::RawDevelopOptions options;
    options.exposure = settings.exposure;
    // The as-shot white balance is LibRaw's own multipliers, exactly.
    if (settings.temperature != settings.asShotTemperature || settings.tint != settings.asShotTint)
        options.whiteBalance = codec::RawWhiteBalance{settings.temperature, settings.tint};
    options.boost = settings.boost;
    options.longSideLimit = limit;
    options.pixelBudget = budget;
    return options;
}

} // namespace

bool isRawFileName(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    if (extension.size() < 2) return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(rawExtensions.begin(), rawExtensions.end(), extension) != rawExtensions.end();
}

struct RawImporter::Cache {
    std::filesystem::path file;
    double limit = 0;
    std::optional<codec::RawFile> raw;
};

RawImporter::RawImporter() : cache_(std::make_unique<Cache>()) {}
RawImporter::~RawImporter() = default;

RawImporter& RawImporter::shared()
{
    // Lives as long as the program: it is first used on the RAW worker, after
    // that worker was made, so as a static it would be destroyed first at exit,
    // under a development the worker is still running or has queued.
    static RawImporter* importer = new RawImporter;
    return *importer;
}

void RawImporter::clearCache() { *cache_ = Cache{}; }

std::optional<std::pair<std::filesystem::path, double>> RawImporter::cachedPreview() const
{
    if (!cache_->raw) return std::nullopt;
    return std::pair{cache_->file, cache_->limit};
}

Expected<gfx::ImageRef, ImageImportError> RawImporter::render(const std::filesystem::path& file,
                                                              const RawDevelopSettings& settings, double limit,
                                                              bool fullSize, int64_t pixelBudget, std::stop_token stop)
{
    auto failure = [](const codec::CodecError& error) { return unexpected(ImageImportError{importCode(error.code)}); };
    if (fullSize) {
        // The unpacked preview file is not needed any more: it goes before the full file is unpacked.
        clearCache();
        auto raw = codec::RawFile::open(file, pixelBudget, stop);
        if (!raw) return failure(raw.error());
        auto picture = raw->develop(developOptions(settings, 0, pixelBudget), stop);
        if (!picture) return failure(picture.error());
        return std::move(*picture);
    }
    if (!cache_->raw || cache_->file != file || cache_->limit != limit) {
        auto raw = codec::RawFile::open(file, pixelBudget, stop);
        if (!raw) return failure(raw.error());
        cache_->file = file;
        cache_->limit = limit;
        cache_->raw = std::move(*raw);
    }
    auto picture = cache_->raw->develop(developOptions(settings, limit, pixelBudget), stop);
    if (!picture) {
        clearCache(); // LibRaw empties a file whose development failed
        return failure(picture.error());
    }
    return std::move(*picture);
}

QCoro::Task<Expected<gfx::ImageRef, ImageImportError>> renderRaw(std::filesystem::path file,
                                                                 RawDevelopSettings settings, double limit,
                                                                 bool fullSize, int64_t pixelBudget)
{
    auto rendering = runOn(rawDevelopmentWorker(), [file, settings, limit, fullSize, pixelBudget] {
        return RawImporter::shared().render(file, settings, limit, fullSize, pixelBudget);
    });
    auto picture = co_await rendering;
    co_return picture;
}

namespace {

// The newest preview asked for; a queued preview with an older number is
// stale. An answer of the sheet moves it on, so no preview queued before the
// answer refills the cache beside the full development.
std::atomic<uint64_t> latestPreview{0};

} // namespace

QCoro::Task<std::optional<gfx::ImageRef>> renderRawPreview(std::filesystem::path file, RawDevelopSettings settings,
                                                           double limit, int64_t pixelBudget)
{
    const uint64_t ticket = ++latestPreview;
    auto rendering = runOn(rawDevelopmentWorker(), [file, settings, limit, pixelBudget, ticket] {
        std::optional<gfx::ImageRef> image;
        if (latestPreview.load() != ticket) return image;
        auto picture = RawImporter::shared().render(file, settings, limit, false, pixelBudget);
        if (picture) image = std::move(*picture);
        return image;
    });
    auto image = co_await rendering;
    co_return image;
}

QCoro::Task<std::optional<RawDevelopSettings>> developRaw(EditorSession& session, std::filesystem::path file)
{
    const std::shared_ptr<bool> alive = importState(session).alive;
    auto reading = runOn(rawDevelopmentWorker(), [file] { return codec::rawAsShotWhiteBalance(file); });
    const std::optional<codec::RawWhiteBalance> asShot = co_await reading;
    if (!*alive) co_return std::nullopt;
    const codec::RawWhiteBalance white = asShot.value_or(codec::RawWhiteBalance{5000, 0});
    RawDevelopSettings settings;
    settings.temperature = settings.asShotTemperature = float(white.temperature);
    settings.tint = settings.asShotTint = float(white.tint);

    ImportState& imports = importState(session);
    auto pending = std::make_shared<PendingAnswer<std::optional<RawDevelopSettings>>>();
    imports.rawContinuation.set(pending);
    imports.rawDevelop.set(RawDevelopRequest{Uuid::random(), file, settings});
    imports.showsRawDevelop.set(true);
    while (!pending->answer) {
        const bool sessionAlive = co_await pending->waiters.wait();
        if (!sessionAlive) co_return std::nullopt;
    }
    co_return *pending->answer;
}

void finishRawDevelop(EditorSession& session, const Uuid& requestID, std::optional<RawDevelopSettings> answer)
{
    ImportState& imports = importState(session);
    if (!imports.rawDevelop.get() || imports.rawDevelop.get()->id != requestID) return;
    imports.showsRawDevelop.set(false);
    imports.rawDevelop.set(std::nullopt);
    ++latestPreview;
    rawDevelopmentWorker().post([] { RawImporter::shared().clearCache(); });
    auto pending = imports.rawContinuation.get();
    imports.rawContinuation.set(nullptr);
    if (pending) pending->give(std::move(answer));
}

} // namespace lv
