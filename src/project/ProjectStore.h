#pragma once
// Reading project packages into snapshots and writing snapshots as packages.
// Packages are untrusted: every limit is checked before memory is taken for
// it, no file outside the package is ever read, and pictures must be PNG, one
// image, at most 8 bits per sample, masks 8-bit gray. A failed load returns
// nothing (the open document is kept); a failed save leaves the package that
// was there as it was, and a successful one replaces it whole.
//
// The calls block and may take long; the program runs them on the store's
// serial worker (`ProjectStore::shared()`), one at a time. The pictures of one
// package are decoded and encoded on all cores.

#include "model/PixelBudget.h"
#include "model/ProjectError.h"
#include "model/ProjectManifest.h"
#include "platform/base/Expected.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lv {

class SerialWorker;

struct ProjectStoreLimits {
    // Pixels that all layer pictures together may have, and all masks apart.
    int64_t pixelBudget = documentPixelBudget();
};

class ProjectStore {
public:
    ProjectStore() = delete;

    // The worker every load and save of the program runs on.
    static SerialWorker& worker();

    // The snapshot of the package at `package`: one image per record with an
    // imageFile, one mask per record with a maskFile, decoded, each with a
    // thumbnail and the record's name. Errors: `invalid` (not a package
    // folder, damaged or invalid manifest, a link out of the package),
    // `version`, `tooLarge` (a file, picture or total over its limit, a link
    // that stays inside the package, or a special file where a file is due),
    // `missingImage` (a picture that is not a usable PNG), `file` (missing or
    // unreadable items).
    static Expected<ProjectSnapshot, ProjectError> load(const std::filesystem::path& package,
                                                        const ProjectStoreLimits& limits = {});

    // Writes the snapshot as the package at `package`, with "QuickLook/
    // Preview.jpg" when a preview is given. Checks everything before the
    // first byte is written; replaces an existing package only once the new
    // one is complete on disk.
    static Expected<void, ProjectError> write(const ProjectSnapshot& snapshot, const std::filesystem::path& package,
                                              const std::optional<std::vector<uint8_t>>& preview,
                                              const ProjectStoreLimits& limits = {});
};

} // namespace lv
