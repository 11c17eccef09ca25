#include "platform/base/Expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lv {
namespace {

Expected<std::unique_ptr<int>, std::string> made(bool ok)
{
    if (!ok) return unexpected(std::string("no value"));
    return std::make_unique<int>(7);
}

Expected<void, std::string> step(bool ok)
{
    if (!ok) return unexpected(std::string("step failed"));
    return {};
}

// Runs both forms of LV_TRY and counts how far it got; the error type differs
// from the inner one to show the conversion.
struct Outcome {
    explicit Outcome(std::string text) : text(std::move(text)) {}
    std::string text;
};

Expected<int, Outcome> chain(bool first, bool second, int& reached)
{
    reached = 0;
    auto value = LV_TRY(made(first)); // a move-only value passes through
    reached = 1;
    LV_TRY(step(second));
    reached = 2;
    return *value;
}

TEST(Expected, TryGivesTheValueOrReturnsTheErrorAtOnce)
{
    struct Case { bool first, second; int reached; const char* error; };
    const Case cases[] = {
        {true, true, 2, nullptr},
        {false, true, 0, "no value"},
        {true, false, 1, "step failed"},
    };
    for (const Case& c : cases) {
        int reached = -1;
        const auto r = chain(c.first, c.second, reached);
        EXPECT_EQ(reached, c.reached);
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, c.error);
        } else {
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, 7);
        }
    }
}

} // namespace
} // namespace lv
