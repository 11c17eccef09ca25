#include "platform/base/Unicode.h"

#include <gtest/gtest.h>

namespace lv::unicode {

TEST(Unicode, Utf16LengthCountsSupplementaryCharactersTwice)
{
    struct Case { std::string_view text; int64_t units; };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},          // é
        {"\xF0\x9F\x98\x80", 2},  // 😀 outside the Basic Multilingual Plane
        {"a\xFF" "b", 3},         // an ill-formed byte reads as one replacement character
    };
    for (const Case& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(Unicode, CanonicalEquivalence)
{
    EXPECT_TRUE(canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81")); // precomposed é, e + combining acute
    EXPECT_TRUE(canonicallyEqual("Helvetica", "Helvetica"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\xC3\xA9"));
    EXPECT_FALSE(canonicallyEqual("Helvetica", "helvetica"));
}

TEST(Unicode, GraphemeClustersAreUserPerceivedCharacters)
{
    struct Case { std::string_view text; size_t count; };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},                                  // CR LF is one character
        {"e\xCC\x81", 1},                               // e + combining acute
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},        // a flag: two regional indicators
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1}, // woman ZWJ girl
    };
    for (const Case& c : cases) EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
    const auto clusters = graphemeClusters("xe\xCC\x81y");
    ASSERT_EQ(clusters.size(), 3u);
    EXPECT_EQ(clusters[1], "e\xCC\x81");
}

TEST(Unicode, WhiteSpaceAndLineBreaks)
{
    EXPECT_EQ(firstScalar("\xE3\x80\x80x"), U'\u3000');
    EXPECT_EQ(firstScalar(""), 0u);
    EXPECT_TRUE(isWhiteSpace(U'\u3000'));
    EXPECT_TRUE(isWhiteSpace(U'\n'));
    EXPECT_FALSE(isWhiteSpace(U'x'));
    EXPECT_TRUE(containsLineBreak("a\xE2\x80\xA8" "b")); // U+2028
    EXPECT_TRUE(containsLineBreak("a\xC2\x85"));          // U+0085
    EXPECT_FALSE(containsLineBreak("a\tb"));
}

TEST(Unicode, TrimmingWhiteSpace)
{
    EXPECT_EQ(unicode::trimmedWhiteSpace("\u00A0 Layer 1\u3000\n"), "Layer 1");
    EXPECT_EQ(unicode::trimmedWhiteSpace("\t\u2028"), "");
    EXPECT_EQ(unicode::trimmedWhiteSpace("a\u00A0b"), "a\u00A0b");  // inside stays
    EXPECT_EQ(unicode::trimmedWhiteSpace("\xFF x "), "\xFF x");      // ill-formed bytes are kept, not trimmed
}

} // namespace lv::unicode
