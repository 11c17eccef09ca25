#include "recognition/Foreground.h"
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

double subjectIoU(const test::Composite& c)
{
    const auto mask = SubjectRemoval::findSubjectMask(*c.image);
    return mask ? test::intersectionOverUnion(**mask, c.truth) : 0.0;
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

TEST(ForegroundContrast, KeepsAnAbsoluteMeaningOnFaintAndOnBusyPictures)
{
    // A faint blotch on a faintly striped gray: nothing stands out, however
    // far it is scaled up.
    const auto faint = test::paintComposite(320, 240, [](int x, int y) {
        const int v = 120 + int(5 * std::sin(x / 7.0)) + grain(x, y, 3) + (insideEllipse(x, y, 170, 120, 60, 45) ? 8 : 0);
        return Painted{{v, v, v + 2}};
    });
    const auto none = SubjectRemoval::findSubjectMask(*faint.image);
    ASSERT_FALSE(none) << "a faint blotch was taken for a subject";
    EXPECT_EQ(none.error().code, RecognitionError::Code::noSubject);

    // A subject with one glaring half and one plainly distinct but duller
    // half (about 30 Lab units from the field): the glare must not push the
    // duller half under the scale.
    const auto twoTone = test::paintComposite(320, 240, [](int x, int y) {
        if (!insideEllipse(x, y, 160, 120, 75, 60)) return field(x, y);
        const int g = grain(x, y, 6);
        return x < 160 ? Painted{{230 + g, 40 + g, 200 + g}, true} : Painted{{150 + g, 100 + g, 60 + g}, true};
    });
    EXPECT_GE(subjectIoU(twoTone), 0.9);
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
    EXPECT_GE(subjectIoU(withSubject), 0.9);
}

TEST(ForegroundBorder, ASubjectCutByTheFrameKeepsItsPixelsAtTheFrame)
{
    // A portrait cut by the bottom edge.
    const auto portrait = test::paintComposite(320, 240, [](int x, int y) {
        if (!insideEllipse(x, y, 160, 215, 85, 110)) return field(x, y);
        const int g = grain(x, y, 6);
        return Painted{{200 + g, 60 + g, 70 + g}, true};
    });
    const auto mask = SubjectRemoval::findSubjectMask(*portrait.image);
    ASSERT_TRUE(mask) << mask.error().message;
    EXPECT_GE(test::intersectionOverUnion(**mask, portrait.truth), 0.95);
    // The rows along the frame are the subject's too.
    int64_t inside = 0, taken = 0;
    for (int y = 232; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (portrait.truth[size_t(y) * 320 + size_t(x)]) {
                ++inside;
                taken += (*mask)->pixels().data[size_t(y) * (*mask)->rowBytes() + size_t(x)] >= 128;
            }
    EXPECT_GE(double(taken), 0.9 * double(inside));
}

TEST(ForegroundSeeds, OnlyWhatGrowsFromASureSeedIsASubject)
{
    // A subject and, apart from it, the soft shadow it casts on the field:
    // the shadow is no object of its own.
    const auto shadowed = test::paintComposite(320, 240, [](int x, int y) {
        if (insideEllipse(x, y, 110, 120, 60, 55)) return Painted{{150 + grain(x, y, 6), 100 + grain(x, y, 6), 60 + grain(x, y, 6)}, true};
        Painted p = field(x, y);
        const double r = std::hypot((x - 215) / 40.0, (y - 140) / 30.0);
        const double shade = 1 - 0.45 / (1 + std::exp((r - 1) * 17.5));
        for (int& v : p.rgb) v = int(v * shade);
        return p;
    });
    const auto mask = SubjectRemoval::findSubjectMask(*shadowed.image);
    ASSERT_TRUE(mask) << mask.error().message;
    EXPECT_GE(test::intersectionOverUnion(**mask, shadowed.truth), 0.9);
    EXPECT_LT((*mask)->pixels().data[140 * (*mask)->rowBytes() + 215], 128) << "the shadow was taken";
}

TEST(ForegroundEdges, ASubjectInItsBackdropsColoursIsFoundByItsSurfaceAndRim)
{
    // A smooth red saucer with a rim of shadow on a coarse red cloth of the
    // same mean colour.
    const auto saucer = test::paintComposite(320, 240, [](int x, int y) {
        const double dx = (x + 0.5 - 170) / 80, dy = (y + 0.5 - 120) / 55;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r <= 1) {
            const double light = 0.95 + 0.1 * (1 - r);
            return Painted{{int(175 * light), int(40 * light), int(38 * light)}, true};
        }
        const int weave = int(hashNoise(uint32_t(x / 2), uint32_t(y / 2)) % 81) - 40;
        const double rim = r < 1.06 ? 0.55 : 1.0;
        return Painted{{int((175 + weave) * rim), int((40 + weave / 4) * rim), int((38 + weave / 4) * rim)}};
    });
    EXPECT_GE(subjectIoU(saucer), 0.85);
}

} // namespace
} // namespace lv
