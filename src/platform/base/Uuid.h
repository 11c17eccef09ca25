#pragma once
// 128-bit identifiers of documents, layers and guides. Their text form is
// upper-case (8-4-4-4-12 hexadecimal digits); file names rely on it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

class Uuid {
public:
    constexpr Uuid() = default; // the nil identifier
    explicit constexpr Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier.
    static Uuid random();
    // Parses the 36-character text form, either case; nothing on malformed text.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const; // upper-case
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

} // namespace lv

template <>
struct std::hash<lv::Uuid> {
    size_t operator()(const lv::Uuid& id) const noexcept
    {
        uint64_t a = 0, b = 0;
        for (int i = 0; i < 8; ++i) a = (a << 8) | id.bytes()[i];
        for (int i = 8; i < 16; ++i) b = (b << 8) | id.bytes()[i];
        return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
