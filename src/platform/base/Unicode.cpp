#include "platform/base/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>

namespace lv::unicode {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Walks the scalars of the text; ill-formed sequences come out as U+FFFD.
template <class Visit>
void forEachScalar(std::string_view utf8, Visit visit)
{
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int64_t length = static_cast<int64_t>(utf8.size());
    int64_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (!visit(c < 0 ? replacementCharacter : static_cast<char32_t>(c))) return;
    }
}

bool isAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

int64_t utf16Length(std::string_view utf8)
{
    int64_t units = 0;
    forEachScalar(utf8, [&](char32_t c) {
        units += c >= 0x10000 ? 2 : 1;
        return true;
    });
    return units;
}

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    if (a == b) return true;
    // ASCII text is its own normal form, so differing ASCII texts differ.
    if (isAscii(a) && isAscii(b)) return false;
    constexpr size_t maxLength = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    if (a.size() > maxLength || b.size() > maxLength) return false;

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    const icu::UnicodeString na = nfd->normalize(ua, status);
    const icu::UnicodeString nb = nfd->normalize(ub, status);
    return U_SUCCESS(status) && na == nb;
}

std::vector<std::string_view> graphemeClusters(std::string_view utf8)
{
    std::vector<std::string_view> clusters;
    if (utf8.empty()) return clusters;
    if (isAscii(utf8)) {
        // Every ASCII character is a cluster of its own, except CR LF.
        for (size_t i = 0; i < utf8.size(); ++i) {
            const size_t n = (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ? 2 : 1;
            clusters.push_back(utf8.substr(i, n));
            i += n - 1;
        }
        return clusters;
    }

    // Break positions are 32-bit; longer text (never met in practice) is split
    // per scalar.
    UErrorCode status = utf8.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                            ? U_BUFFER_OVERFLOW_ERROR
                            : U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) breaks->setText(text.get(), status);
    if (U_FAILURE(status)) {
        // Without break rules fall back to one cluster per scalar.
        size_t start = 0;
        const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
        const int64_t length = static_cast<int64_t>(utf8.size());
        int64_t i = 0;
        while (i < length) {
            UChar32 c;
            U8_NEXT(s, i, length, c);
            (void)c;
            clusters.push_back(utf8.substr(start, static_cast<size_t>(i) - start));
            start = static_cast<size_t>(i);
        }
        return clusters;
    }
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        clusters.push_back(utf8.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    return clusters;
}

size_t graphemeCount(std::string_view utf8) { return graphemeClusters(utf8).size(); }

char32_t firstScalar(std::string_view utf8)
{
    char32_t first = 0;
    forEachScalar(utf8, [&](char32_t c) {
        first = c;
        return false;
    });
    return first;
}

bool isWhiteSpace(char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)); }

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view trimmedWhiteSpace(std::string_view utf8)
{
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int64_t length = static_cast<int64_t>(utf8.size());
    // One walk: where the first scalar that is not white space starts and where
    // the last one ends. Ill-formed bytes count as text, so they are kept.
    int64_t begin = -1, end = 0, i = 0;
    while (i < length) {
        const int64_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        if (begin < 0) begin = start;
        end = i;
    }
    if (begin < 0) return utf8.substr(0, 0);
    return utf8.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

bool containsLineBreak(std::string_view utf8)
{
    bool found = false;
    forEachScalar(utf8, [&](char32_t c) {
        found = isLineBreak(c);
        return !found;
    });
    return found;
}

} // namespace lv::unicode
