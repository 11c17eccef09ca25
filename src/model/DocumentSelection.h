#pragma once
// Placeholder: the full value type, its defaults, validation and stored form
// arrive with the value-types work.

namespace lv {

struct DocumentSelection {
    friend bool operator==(const DocumentSelection&, const DocumentSelection&) = default;
};

} // namespace lv
