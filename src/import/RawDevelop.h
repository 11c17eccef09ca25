#pragma once
// Camera RAW files in an import: the user develops each one on the RAW
// development sheet, whose previews and the full-size render of the import
// run on the RAW development worker (RawImporter, one shared instance).

#include "import/ImageDecoding.h"
#include "import/RawDevelopSettings.h"
#include "platform/base/Expected.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Image.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

namespace lv {

class EditorSession;

// Whether the file's name extension is one of a camera RAW format.
bool isRawFileName(const std::filesystem::path& file);

// Developing on the RAW worker. A preview keeps the unpacked file of the last
// preview (one file and limit), so that changing settings decodes nothing;
// the full-size render drops that cache first and opens the file anew, so the
// unpacked preview file never stays in memory beside the full development.
class RawImporter {
public:
    static RawImporter& shared();

    // Runs on the RAW worker. A preview's long side is at most `limit`.
    // `pixelBudget` bounds the developed picture; it is checked on the
    // developed size (turned and stretched by the pixel aspect), not on the
    // header's. Fails with unreadable or tooLarge.
    Expected<gfx::ImageRef, ImageImportError> render(const std::filesystem::path& file,
                                                     const RawDevelopSettings& settings, double limit, bool fullSize,
                                                     int64_t pixelBudget, std::stop_token stop = {});
    void clearCache();
    // The file and limit of the cached preview, for tests.
    std::optional<std::pair<std::filesystem::path, double>> cachedPreview() const;

    RawImporter();
    ~RawImporter();

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

// The same from the main thread: runs on the RAW worker and comes back.
QCoro::Task<Expected<gfx::ImageRef, ImageImportError>> renderRaw(std::filesystem::path file,
                                                                 RawDevelopSettings settings, double limit,
                                                                 bool fullSize, int64_t pixelBudget);

// A preview of the RAW development sheet, rendered on the RAW worker with a
// long side of at most `limit`: none when it failed, or when it went stale
// before the worker reached it (a newer preview was asked for, or the sheet
// was answered), in which case the worker does not touch its cache.
QCoro::Task<std::optional<gfx::ImageRef>> renderRawPreview(std::filesystem::path file, RawDevelopSettings settings,
                                                           double limit, int64_t pixelBudget);

// Shows the RAW development sheet for the file, its settings preset to the
// file's as-shot white balance (5000 K and tint 0 when none can be read), and
// waits for the answer: the chosen settings, or none when the user cancelled
// or the session ended.
QCoro::Task<std::optional<RawDevelopSettings>> developRaw(EditorSession& session, std::filesystem::path file);

// The sheet's answer for the request `requestID`: hides the sheet, drops the
// previews still queued, empties the preview cache (without waiting) and
// resumes the waiting development. An answer for a request that is no longer
// shown (a late answer of a closed sheet) changes nothing, so it cannot hit
// the next file of the import.
void finishRawDevelop(EditorSession& session, const Uuid& requestID, std::optional<RawDevelopSettings> answer);

} // namespace lv
