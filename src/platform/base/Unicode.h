#pragma once
// Measures of UTF-8 text as the text model counts them: UTF-16 code units for
// positions and limits, user-perceived characters (extended grapheme clusters)
// for names, and canonical equivalence for comparing strings. Ill-formed UTF-8
// is read as U+FFFD replacement characters, never rejected.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lv::unicode {

// Number of UTF-16 code units the text occupies.
int64_t utf16Length(std::string_view utf8);

// True when the two texts are canonically equivalent (equal after
// normalisation), so "é" precomposed equals "e" + combining acute.
bool canonicallyEqual(std::string_view a, std::string_view b);

// The user-perceived characters of the text, in order, as byte ranges of it.
std::vector<std::string_view> graphemeClusters(std::string_view utf8);
size_t graphemeCount(std::string_view utf8);

// The first Unicode scalar of the text; U+FFFD when it starts ill-formed,
// 0 for empty text.
char32_t firstScalar(std::string_view utf8);

// The Unicode White_Space property (spaces, tabs and line breaks).
bool isWhiteSpace(char32_t scalar);
// A line break: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool isLineBreak(char32_t scalar);
// True when any scalar of the text is a line break.
bool containsLineBreak(std::string_view utf8);

// The text without the white space (isWhiteSpace: line breaks, no-break
// spaces, U+3000 and the rest) at either end; a part of the same text.
std::string_view trimmedWhiteSpace(std::string_view utf8);

} // namespace lv::unicode
