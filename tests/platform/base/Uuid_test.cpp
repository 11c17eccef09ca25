#include "platform/base/Uuid.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace lv {

TEST(Uuid, TextFormIsUpperCaseAndRoundTrips)
{
    const Uuid id = Uuid::random();
    const std::string text = id.toString();
    ASSERT_EQ(text.size(), 36u);
    for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << text;
    EXPECT_EQ(text[14], '4') << "version 4";
    EXPECT_EQ(Uuid::fromString(text), id);
}

TEST(Uuid, ParsesEitherCaseAndRefusesMalformedText)
{
    const auto lower = Uuid::fromString("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->toString(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    for (const char* bad : {"", "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g",
                            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4", "0a1b2c3d+4e5f-4a6b-8c7d-9e0f1a2b3c4d"})
        EXPECT_FALSE(Uuid::fromString(bad)) << bad;
}

TEST(Uuid, RandomIdentifiersDiffer)
{
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(Uuid::random()).second);
}

} // namespace lv
