#pragma once
// Stepping through the cases of an enumeration, as the Tab key steps through
// a tool's modes.

namespace lv {

// The next case of an enumeration whose cases are 0 ..< count, wrapping.
template <class E>
constexpr E nextCase(E value, int count)
{
    return static_cast<E>((static_cast<int>(value) + 1) % count);
}

} // namespace lv
