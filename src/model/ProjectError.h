#pragma once
// The error of every project file operation: reading, validating and writing
// a package, and the document operations that work on its file-level form.
// Each case carries the message the user reads under the failed action's
// title. The promises in the messages (the open document is kept, the previous
// package is kept) are kept by the code that raises them.

#include <cstdint>
#include <string>
#include <system_error>

namespace lv {

// Versions of the package format that can be read; the newest is written.
inline constexpr int64_t minimumProjectVersion = 1;
inline constexpr int64_t currentProjectVersion = 11;

struct ProjectError {
    enum class Code : uint8_t {
        version,      // a format version outside 1...11 (declaredVersion)
        invalid,      // not a project, or its metadata is damaged or breaks a rule
        missingImage, // a picture is missing from a snapshot, or damaged
        tooLarge,     // beyond the canvas, layer, file-size or pixel limits
        encode,       // a picture could not be encoded
        file,         // the file system refused (system, item)
        unwritable,   // the manifest holds a number with no stored form (item: the way to it)
        occupied,     // something that is not a project is where one would be written (item)
        cancelled,    // the task that asked for the work was cancelled; never shown
    };
    Code code = Code::invalid;
    int64_t declaredVersion = 0;
    // For `file`: what the file system said, the item concerned (a path
    // inside the package or the package's name) and whether it was being written.
    std::error_code system;
    std::string item;
    bool writing = false;

    static ProjectError of(Code code)
    {
        ProjectError error;
        error.code = code;
        return error;
    }
    static ProjectError version(int64_t declared)
    {
        ProjectError error = of(Code::version);
        error.declaredVersion = declared;
        return error;
    }
    static ProjectError file(std::error_code system, std::string item, bool writing = false)
    {
        return ProjectError{Code::file, 0, system, std::move(item), writing};
    }

    // What the user reads.
    std::string message() const;

    friend bool operator==(const ProjectError&, const ProjectError&) = default;
};

} // namespace lv
