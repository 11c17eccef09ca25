// Hostile and damaged files, including every input the fuzzer kept: each gives
// an error, never a crash or a huge allocation.

#include "platform/codec/ImageCodec.h"

#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lv::codec {
namespace {

// Every case shares the first limit of 30000; callers vary just the pixel count.
DecodeOptions budget(int64_t pixels)
{
    DecodeOptions options;
    options.limits = {30000, pixels};
    return options;
}

TEST(MalformedFiles, EveryKeptInputIsRefused)
{
    // Counted so that an empty folder fails the test: without the check after the loop, no files
    // would mean no failures.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::fixturePath("codec", "malformed"))) {
        ++files;
        // The larger of the two budgets used in these tests, so an input cannot pass merely by
        // exceeding the smaller one.
        auto result = decodeImage(test::readBytes(entry.path()), budget(500'000'000));
        EXPECT_FALSE(result) << entry.path().filename() << " was decoded";
    }
    EXPECT_GT(files, 0);
}

TEST(MalformedFiles, GiveTheirOwnErrors)
{
    struct Case {
        const char* file;
        int64_t budget;
        CodecError::Code expected;
    };
    // The budget decides which refusal is under test: tooLarge must come from the pixel limit,
    // unreadable from the data itself, so the in-budget bombs get 500,000,000 instead of
    // 200,000,000.
    const Case cases[] = {
        {"bomb.png", 200'000'000, CodecError::Code::tooLarge},
        {"bomb.jpg", 200'000'000, CodecError::Code::tooLarge},
        // Within the budget, but the data stops long before the picture does.
        {"bomb-in-budget.png", 500'000'000, CodecError::Code::unreadable},
        {"bomb-in-budget.jpg", 500'000'000, CodecError::Code::unreadable},
        {"many-scans.jpg", 200'000'000, CodecError::Code::unreadable},
        {"truncated-baseline.jpg", 200'000'000, CodecError::Code::unreadable},
        {"truncated-progressive.jpg", 200'000'000, CodecError::Code::unreadable},
        {"truncated-rgba.png", 200'000'000, CodecError::Code::unreadable},
        {"truncated-rgb-lzw.tif", 200'000'000, CodecError::Code::unreadable},
        {"truncated-plain.heic", 200'000'000, CodecError::Code::unreadable},
        {"tag-counts.tif", 200'000'000, CodecError::Code::unreadable},
        {"directory-count.tif", 200'000'000, CodecError::Code::unreadable},
    };
    for (const Case& c : cases) {
        auto result = decodeImage(test::readBytes(test::fixturePath("codec", std::string("malformed/") + c.file)), budget(c.budget));
        // Asserted, not just expected, because the next line reads error(), which a successful
        // result does not have. The first file that decodes therefore ends the whole test.
        ASSERT_FALSE(result) << c.file;
        EXPECT_EQ(result.error().code, c.expected) << c.file << ": " << result.error().detail;
    }
}

} // namespace
} // namespace lv::codec
