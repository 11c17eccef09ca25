#include "psd/EngineData.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

using namespace lv::psd;

namespace {

std::optional<Engine> parse(const std::string& s)
{
    return parseEngineData({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}

// The value of /V in a one-entry dictionary.
std::optional<Engine> value(const std::string& v)
{
    auto e = parse("<< /V " + v + " >>");
    if (!e) return std::nullopt;
    const Engine* x = e->valueAtPath({"V"});
    return x ? std::optional<Engine>(*x) : std::nullopt;
}

TEST(EngineData, WhereParsingStarts)
{
    EXPECT_TRUE(parse("\n\n<< /A 1 >>"));
    auto later = parse("junk << /A 1 >>");
    ASSERT_TRUE(later);
    EXPECT_EQ(*later->valueAtPath({"A"})->number(), 1);
    EXPECT_FALSE(parse("<< /A 1 "));
    EXPECT_FALSE(parse("nothing here"));
    auto twice = parse("<< /A 1 /A (x) % comment\n >>");
    ASSERT_TRUE(twice);
    EXPECT_EQ(*twice->valueAtPath({"A"})->string(), "x");
}

TEST(EngineData, Values)
{
    struct Case {
        std::string text;
        std::optional<Engine> expected;
    };
    const Case cases[] = {
        {"(a\\(b\\)c)", Engine{std::string("a(b)c")}},
        {"(a(b)", Engine{std::string("a(b")}},
        {"(\\101)", Engine{std::string("A")}},
        {"(\\0101)", Engine{std::string("\x08" "1")}},
        {"(\xFE\xFF\x00H\x00i)"s, Engine{std::string("Hi")}},
        {"(\xE9)", Engine{std::string("\xC3\xA9")}},
        {"<48 69>", Engine{std::string("Hi")}},
        {"<486>", Engine{std::string("H")}},
        {"[1 2 /n]", Engine{EngineArray{Engine{1.0}, Engine{2.0}, Engine{std::string("n")}}}},
        {"true/B 1", Engine{true}},
        {".5", Engine{0.5}},
        {"-1e2", Engine{-100.0}},
        {"null", Engine{std::string()}},
    };
    for (const Case& c : cases) EXPECT_EQ(value(c.text), c.expected) << c.text;
    for (const char* bad : {"truex", "+", "-", "1e", "<48", "(ab\\"}) EXPECT_FALSE(value(bad)) << bad;
}

TEST(EngineData, PathsAndNesting)
{
    auto e = parse("<< /A << /B [1] >> >>");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->valueAtPath({"A", "B"}));
    EXPECT_FALSE(e->valueAtPath({"A", "B", "C"}));
    EXPECT_EQ(e->valueAtPath({}), &*e);

    auto nested = [](int depth) {
        std::string s = "<< /V ";
        for (int i = 0; i < depth; ++i) s += "[";
        for (int i = 0; i < depth; ++i) s += "]";
        return parse(s + " >>");
    };
    EXPECT_TRUE(nested(maxEngineDepth - 1));
    EXPECT_FALSE(nested(200'000)); // bounded, not a stack overflow
}

} // namespace
