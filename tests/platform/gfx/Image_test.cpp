#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace lv::gfx {

TEST(Image, SizesAreCheckedBeforeAllocation)
{
    struct Case { int64_t w, h; PixelFormat f; bool ok; };
    const Case cases[] = {
        {1, 1, PixelFormat::gray8, true},
        {0, 5, PixelFormat::rgba8Premultiplied, false},
        {5, -1, PixelFormat::rgba8Premultiplied, false},
        {maxImageSide + 1, 1, PixelFormat::gray8, false},
        {maxImageSide, maxImageSide, PixelFormat::rgba8Premultiplied, false}, // 4e12 bytes
    };
    for (const Case& c : cases) {
        auto b = Bitmap::make(c.w, c.h, c.f);
        EXPECT_EQ(b.has_value(), c.ok) << c.w << "x" << c.h;
    }
}

TEST(Image, BitmapIsZeroedAndBecomesAnImageWithoutCopy)
{
    auto bitmap = Bitmap::make(3, 2, PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->rowBytes(), 12u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(bitmap->data()[i], 0);
    bitmap->row(1)[4] = 200;
    const uint8_t* before = bitmap->data();
    ImageRef image = std::move(*bitmap).intoImage();
    EXPECT_EQ(image->pixels().data, before);
    EXPECT_EQ(image->pixels().row(1)[4], 200);
    EXPECT_FALSE(bitmap->isValid());
}

TEST(Image, CropSharesStorageAndIsANewObject)
{
    auto bitmap = Bitmap::make(4, 4, PixelFormat::gray8);
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) bitmap->row(y)[x] = static_cast<uint8_t>(y * 4 + x);
    ImageRef image = std::move(*bitmap).intoImage();
    auto crop = image->cropped({1, 2, 2, 2});
    ASSERT_TRUE(crop);
    EXPECT_NE(crop->get(), image.get());
    EXPECT_EQ((*crop)->pixels().row(0)[0], 9);
    EXPECT_EQ((*crop)->pixels().row(1)[1], 14);
    EXPECT_FALSE(image->cropped({3, 3, 2, 1}));
    EXPECT_FALSE(image->cropped({0, 0, 0, 1}));
}

TEST(Image, LazyImageProducesOnceAcrossThreads)
{
    std::atomic<int> produced{0};
    auto image = Image::makeLazy(8, 8, PixelFormat::gray8, [&]() -> Expected<std::shared_ptr<const PixelStorage>, ImageError> {
        ++produced;
        auto storage = PixelStorage::allocate(64);
        if (!storage) return unexpected(storage.error());
        std::memset((*storage)->data(), 77, 64);
        return std::shared_ptr<const PixelStorage>(*storage);
    });
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)->byteCount(), 64u);
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&] { EXPECT_EQ((*image)->pixels().row(7)[7], 77); });
    for (auto& t : readers) t.join();
    EXPECT_EQ(produced.load(), 1);
}

TEST(Image, FailedLazyProductionReachesTheReaderAndIsRetried)
{
    int attempts = 0;
    auto image = Image::makeLazy(2, 2, PixelFormat::rgba8Premultiplied, [&]() -> Expected<std::shared_ptr<const PixelStorage>, ImageError> {
        ++attempts;
        return unexpected(ImageError{ImageError::Code::renderFailed, "no memory"});
    });
    ASSERT_TRUE(image);
    auto first = (*image)->tryPixels();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().code, ImageError::Code::renderFailed);
    EXPECT_THROW((void)(*image)->pixels(), std::runtime_error);
    EXPECT_EQ(attempts, 2);
}

} // namespace lv::gfx
