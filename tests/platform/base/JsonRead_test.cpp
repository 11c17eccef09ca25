#include "platform/base/JsonRead.h"

#include <gtest/gtest.h>

namespace lv::json {

TEST(JsonRead, IntegersAreStrict)
{
    struct Case { const char* text; bool ok; int64_t value; };
    const Case cases[] = {
        {R"({"n": 42})", true, 42},
        {R"({"n": -7})", true, -7},
        {R"({"n": 3.0})", true, 3},
        {R"({"n": 9223372036854775807})", true, INT64_MAX},
        {R"({"n": 9223372036854775808})", false, 0},
        {R"({"n": 18446744073709551615})", false, 0},
        {R"({"n": 2.5})", false, 0},
        {R"({"n": "4"})", false, 0},
        {R"({"m": 4})", false, 0},
    };
    for (const Case& c : cases) {
        const auto object = nlohmann::json::parse(c.text);
        if (c.ok) {
            EXPECT_EQ(requireInt(object, "n"), c.value) << c.text;
        } else {
            EXPECT_THROW((void)requireInt(object, "n"), JsonReadError) << c.text;
        }
    }
}

TEST(JsonRead, ErrorsNameTheKey)
{
    const auto object = nlohmann::json::parse(R"({"mode": "Sideways", "flag": 1})");
    try {
        (void)requireBool(object, "flag");
        FAIL();
    } catch (const JsonReadError& e) {
        EXPECT_STREQ(e.what(), "\"flag\" is not a Boolean");
    }
    auto parse = [](const std::string& s) -> std::optional<int> { return s == "Up" ? std::optional(1) : std::nullopt; };
    EXPECT_THROW((void)requireEnum(object, "mode", parse), JsonReadError);
}

} // namespace lv::json
