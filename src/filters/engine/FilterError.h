#pragma once
// Why a filter could not be previewed or applied. Each case carries the
// message the user is shown: under the preview, or as the session's message
// when Apply or the start of a filter fails.

#include <cstdint>
#include <string>
#include <string_view>

namespace lv {

struct FilterError {
    enum class Code : uint8_t {
        render,      // a bitmap, image or kernel's work memory could not be had
        invalid,     // settings an applier refuses, or a layer without pixels
        tooLarge,    // the working image would exceed the filter's size limits
        noSource,    // Content-Aware Fill found nothing to fill from
        unavailable, // the kind's engine is not part of this build
        failed,      // another engine's own reason, in its own words
    };
    Code code = Code::render;
    std::string message;

    static FilterError render();
    static FilterError invalid();
    static FilterError tooLarge();
    static FilterError noSource();
    static FilterError failed(std::string message);
    // Names the filter and what it is missing.
    static FilterError unavailable(std::string_view filterTitle, std::string_view missing);
};

} // namespace lv
