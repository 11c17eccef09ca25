#include "recognition/SubjectRemoval.h"

#include "Composites.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace lv {
namespace {

using recognition::RecognitionError;
using test::hashNoise;
using test::Painted;

int grain(int x, int y, int amplitude) { return int(hashNoise(uint32_t(x), uint32_t(y)) % uint32_t(2 * amplitude + 1)) - amplitude; }

bool insideEllipse(int x, int y, double cx, double cy, double rx, double ry)
{
    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

// The calm green-brown field of the composites, without anything on it.
Painted field(int x, int y)
{
    const double stripe = 0.5 + 0.5 * std::sin((x + 0.6 * y) / 9.0);
    const int g = grain(x, y, 10);
    return {{int(90 + 40 * stripe) + g, int(110 + 30 * stripe) + g, int(60 + 20 * stripe) + g}};
}

// A wall of bricks in shades of one red-brown, with light mortar between.
test::Composite brickWall(int w, int h)
{
    return test::paintComposite(w, h, [](int x, int y) {
        const int row = y / 18, shifted = x + (row % 2) * 21;
        if (y % 18 < 3 || shifted % 42 < 3) return Painted{{200 + grain(x, y, 6), 195 + grain(x, y, 6), 185 + grain(x, y, 6)}};
        const int shade = int(hashNoise(uint32_t(shifted / 42), uint32_t(row)) % 41) - 20;
        const int g = grain(x, y, 8);
        return Painted{{150 + shade + g, 70 + shade / 2 + g, 55 + shade / 2 + g}};
    });
}

TEST(ForegroundDistinctness, APictureWithoutADistinctSubjectHasNone)
{
    struct Case {
        std::string name;
        test::Composite picture;
    };
    const std::vector<Case> cases{
        {"brick wall", brickWall(320, 240)},
        {"gradient", test::paintComposite(320, 240,
                                          [](int x, int y) {
                                              const double t = (0.7 * x + 0.3 * y * 320 / 240) / 320;
                                              return Painted{{int(40 + 190 * t), int(80 + 110 * t), int(170 - 40 * t)}};
                                          })},
    };
    for (const Case& c : cases) {
        const auto mask = SubjectRemoval::findSubjectMask(*c.picture.image);
        ASSERT_FALSE(mask) << c.name << ": a subject was found";
        EXPECT_EQ(mask.error().code, RecognitionError::Code::noSubject) << c.name;
    }
    // The same wall with a real subject on it keeps its subject.
    const auto wall = brickWall(320, 240);
    const auto withSubject = test::paintComposite(320, 240, [&](int x, int y) {
        if (insideEllipse(x, y, 150, 120, 60, 50)) return Painted{{40 + grain(x, y, 8), 90 + grain(x, y, 8), 200}, true};
        const uint8_t* p = wall.image->pixels().data + size_t(y) * wall.image->rowBytes() + size_t(4 * x);
        return Painted{{p[0], p[1], p[2]}};
    });
    const auto mask = SubjectRemoval::findSubjectMask(*withSubject.image);
    ASSERT_TRUE(mask) << "the subject on the wall was answered: " << mask.error().message;
    EXPECT_GE(test::intersectionOverUnion(**mask, withSubject.truth), 0.9);
}

TEST(ForegroundBorder, ASubjectCutByTheFrameKeepsItsPixelsAtTheFrame)
{
    struct Case {
        std::string name;
        double cx, cy, rx, ry;
    };
    // A portrait cut by the bottom edge; a subject cut by the left, bottom
    // and right edges.
    for (const Case& c : {Case{"bottom", 160, 215, 85, 110}, Case{"three sides", 160, 250, 190, 150}}) {
        const auto picture = test::paintComposite(320, 240, [&](int x, int y) {
            if (!insideEllipse(x, y, c.cx, c.cy, c.rx, c.ry)) return field(x, y);
            const int g = grain(x, y, 6);
            return Painted{{200 + g, 60 + g, 70 + g}, true};
        });
        const auto mask = SubjectRemoval::findSubjectMask(*picture.image);
        ASSERT_TRUE(mask) << c.name << ": " << mask.error().message;
        EXPECT_GE(test::intersectionOverUnion(**mask, picture.truth), 0.95) << c.name;
        // The subject's pixels along the frame, in an 8 px band, are kept.
        int64_t inside = 0, taken = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if ((x < 8 || y < 8 || x >= 312 || y >= 232) && picture.truth[size_t(y) * 320 + size_t(x)]) {
                    ++inside;
                    taken += (*mask)->pixels().data[size_t(y) * (*mask)->rowBytes() + size_t(x)] >= 128;
                }
        EXPECT_GE(double(taken), 0.9 * double(inside)) << c.name;
    }
}

// A sample photo as rows of RGBA, read through ImageMagick's convert; no
// image when it cannot be read.
gfx::ImageRef samplePhoto(const std::string& name, int w, int h)
{
    const std::string command = "convert /usr/lib/python3/dist-packages/skimage/data/" + name + " -depth 8 rgba:-";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    size_t read = 0;
    for (int y = 0; y < h; ++y) read += fread(bitmap->row(y), 1, size_t(4 * w), pipe);
    pclose(pipe);
    if (read != size_t(4 * w * h)) return {};
    return std::move(*bitmap).intoImage();
}

// A dark stretch of the backdrop in a corner is no subject cut by the frame,
// and taking it must not cost the subject its face: the astronaut keeps her
// face and hair, and neither the black block beside her helmet nor the dark
// corner of the table behind the coffee cup is taken.
TEST(ForegroundBorder, ADarkCornerOfTheBackdropIsNoSubjectCutByTheFrame)
{
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
    };
    struct Case {
        std::string photo;
        int w, h;
        std::vector<Box> subject; // each at least 90 % selected
        Box backdrop;             // at most 10 % selected
    };
    // The astronaut's face and hair; the cup's two sides.
    for (const Case& c : {Case{"astronaut.png", 512, 512, {{190, 90, 50, 70}, {180, 25, 90, 35}}, {390, 285, 100, 40}},
                          Case{"coffee.png", 600, 400, {{100, 200, 60, 60}, {420, 180, 50, 60}}, {0, 0, 100, 60}}}) {
        const auto picture = samplePhoto(c.photo, c.w, c.h);
        ASSERT_TRUE(picture) << c.photo << " could not be read (python3-skimage, ImageMagick's convert)";
        const auto mask = SubjectRemoval::findSubjectMask(*picture);
        ASSERT_TRUE(mask) << c.photo << ": " << mask.error().message;
        const auto share = [&](const Box& b) {
            int64_t taken = 0;
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x)
                    taken += (*mask)->pixels().data[size_t(y) * (*mask)->rowBytes() + size_t(x)] >= 128;
            return double(taken) / double(b.w * b.h);
        };
        for (const Box& b : c.subject) EXPECT_GE(share(b), 0.9) << c.photo << " subject at " << b.x << "," << b.y;
        EXPECT_LE(share(c.backdrop), 0.1) << c.photo << " backdrop at " << c.backdrop.x << "," << c.backdrop.y;
    }
}

} // namespace
} // namespace lv
