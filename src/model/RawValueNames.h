#pragma once
// Enumerations stored or shown by their raw strings keep those strings in a
// table indexed by the enumeration's value; reading one back is a search of
// that table. For the model's .cpp files.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace lv {

// The enumeration value whose table entry has the raw string `raw`; `rawOf`
// picks the string out of an entry that holds more than it.
template <class E, class Entry, size_t N, class RawOf = std::identity>
std::optional<E> enumFromRawValue(const std::array<Entry, N>& table, std::string_view raw, RawOf rawOf = {})
{
    for (size_t i = 0; i < N; ++i)
        if (std::string_view(std::invoke(rawOf, table[i])) == raw) return static_cast<E>(i);
    return std::nullopt;
}

} // namespace lv
