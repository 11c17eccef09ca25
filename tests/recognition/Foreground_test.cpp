#include "recognition/SubjectRemoval.h"

#include "Composites.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace lv
