#pragma once
// Text encodings met in Photoshop files, decoded to UTF-8.

#ifndef LV_INSIDE_lv_psd
#error "a private header of lv_psd: include it from the library's own sources only"
#endif

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lv::psd {

std::string macRomanToUTF8(std::span<const uint8_t> bytes);
std::string latin1ToUTF8(std::span<const uint8_t> bytes);
// Big-endian UTF-16. Strict: an unpaired surrogate gives nothing; otherwise it
// becomes U+FFFD.
std::optional<std::string> utf16BEToUTF8(std::span<const uint8_t> bytes, bool strict);
void appendUTF8(std::string& out, char32_t c);

} // namespace lv::psd
