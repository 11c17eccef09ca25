#pragma once
// A cheap fingerprint of a package on disk, compared to tell whether another
// program changed it: SHA-256 over the manifest's bytes, then the name and
// size of every regular file in "images" in name order. Picture contents are
// never read, so hashing a package of gigabytes costs a directory listing.
// The manifest is read under the package's file rules (a regular file, not a
// link, at most 4 MiB) and streamed into the hash.

#include "model/ProjectError.h"
#include "platform/base/Expected.h"

#include <array>
#include <cstdint>
#include <filesystem>

namespace lv {

struct ProjectDigest {
    std::array<uint8_t, 32> value{};
    friend bool operator==(const ProjectDigest&, const ProjectDigest&) = default;

    // Any thread. Fails when the manifest cannot be read or is not a file
    // within its limit, or an entry of "images" cannot be examined; a missing
    // "images" folder counts as an empty one. Never a digest of partial input.
    static Expected<ProjectDigest, ProjectError> compute(const std::filesystem::path& package);
};

} // namespace lv
