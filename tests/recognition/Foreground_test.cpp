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
using test::samplePhoto;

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
        bool neck = false; // the ellipse is a neck of two dark shades above a magenta body
        bool pale = false;  // a face beside a pale backdrop of its own, on grey stones
    };
    // A portrait cut by the bottom edge; a subject cut by the left, bottom
    // and right edges; a body inside the picture whose neck reaches the top
    // edge, each of the neck's shades too little of the picture to count as
    // a subject cut by the frame on its own. And a portrait's face beside the pale backdrop it was taken on, cut by the
    // bottom edge, on grey stones from dark to nearly as pale: the stones'
    // shades chain the pale part into one surface with them.
    const auto stones = [](int x, int y) {
        const int v = 125 + grain(x / 6, y / 6, 70) + grain(x, y, 6);
        return Painted{{v, v, v - 3}};
    };
    for (const Case& c : {Case{"bottom", 160, 215, 85, 110}, Case{"three sides", 160, 250, 190, 150},
                          Case{"neck", 230, 40, 25, 60, true}, Case{"pale part", 160, 230, 110, 120, false, true}}) {
        const auto picture = test::paintComposite(320, 240, [&](int x, int y) {
            const int g = grain(x, y, 6);
            if (c.pale) {
                if (!insideEllipse(x, y, c.cx, c.cy, c.rx, c.ry)) return stones(x, y);
                return x < 150 ? Painted{{200 + g, 150 + g, 120 + g}, true} : Painted{{222 + g / 2, 220 + g / 2, 214}, true};
            }
            if (c.neck && insideEllipse(x, y, 170, 150, 100, 60)) return Painted{{200 + g, 40 + g, 200 + g}, true};
            if (!insideEllipse(x, y, c.cx, c.cy, c.rx, c.ry)) return field(x, y);
            if (c.neck) return x < 230 ? Painted{{25 + g, 25 + g, 30 + g}, true} : Painted{{30 + g, 40 + g, 120 + g}, true};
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

// A patch of the rocket photo's evening sky with the rocket in it and a haze
// over its lower part, standing on the bottom edge and cut by the frame on
// three sides, before the brick photo's grey wall: the frame's colours run
// from the mortar's light grey through the bricks' shades and the haze to
// the sky's blues in small steps, and the subject is still no shade of the
// wall.
TEST(ForegroundBorder, ASubjectCutOnThreeSidesIsNoShadeOfTheWallBehindIt)
{
    const auto wall = samplePhoto("brick.png", 640, 480, "-resize 640x640 -crop 640x480+0+0 +repage");
    const auto sky = samplePhoto("rocket.jpg", 860, 600, "-crop 130x200+200+100 +repage -resize 860x600^ -crop 860x600+0+0 +repage");
    ASSERT_TRUE(wall && sky) << "the photos could not be read (python3-skimage, ImageMagick's convert)";
    const auto picture = test::paintComposite(640, 480, [&](int x, int y) {
        const bool inside = insideEllipse(x, y, 320, 499, 430, 300);
        const uint8_t* p = inside ? sky->pixels().data + size_t(y - 199) * sky->rowBytes() + size_t(4 * (x + 110))
                                  : wall->pixels().data + size_t(y) * wall->rowBytes() + size_t(4 * x);
        // Haze over the sky's lower part, greying its blue towards the wall's.
        const double haze = inside ? std::clamp((y - 380) / 100.0, 0.0, 0.6) : 0;
        const auto hazed = [&](int v, int grey) { return int(std::lround(v * (1 - haze) + grey * haze)); };
        return Painted{{hazed(p[0], 88), hazed(p[1], 90), hazed(p[2], 100)}, inside};
    });
    const auto mask = SubjectRemoval::findSubjectMask(*picture.image);
    ASSERT_TRUE(mask) << mask.error().message;
    // The haze, nearly the wall's grey, may stay out.
    EXPECT_GE(test::intersectionOverUnion(**mask, picture.truth), 0.7);
}

// The share of a mask's pixels at or above 128 inside a predicate's region.
template <class Inside>
double shareTaken(const gfx::Image& mask, Inside inside)
{
    int64_t all = 0, taken = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (inside(x, y)) {
                ++all;
                taken += mask.pixels().data[size_t(y) * mask.rowBytes() + size_t(x)] >= 128;
            }
    return all ? double(taken) / double(all) : 0;
}

// How far a colour stands out has one meaning on every picture: a part of a
// subject 30 Lab units from its backdrop is plainly distinct beside a part
// a hundred units away, a subject 45 units away is a subject beside one a
// hundred units away, and faint clouds of a calm backdrop stay backdrop
// beside a small subject.
TEST(ForegroundContrast, IsMeasuredOnAScaleOfItsOwnOnEveryPicture)
{
    // A subject of two halves on the field: a saturated blue and a grey
    // mauve about 30 Lab units from the field.
    const auto twoTone = test::paintComposite(320, 240, [](int x, int y) {
        if (!insideEllipse(x, y, 160, 120, 90, 70)) return field(x, y);
        const int g = grain(x, y, 6);
        return x < 160 ? Painted{{40 + g, 90 + g, 220 + g}, true} : Painted{{140 + g, 120 + g, 110 + g}, true};
    });
    // Two subjects apart: a dusky rose about 45 Lab units from the field is a
    // subject too beside the saturated blue that stands out far more.
    const auto twoSubjects = test::paintComposite(320, 240, [](int x, int y) {
        const int g = grain(x, y, 6);
        if (insideEllipse(x, y, 85, 120, 55, 50)) return Painted{{40 + g, 90 + g, 220 + g}, true};
        if (insideEllipse(x, y, 235, 120, 55, 50)) return Painted{{160 + g, 110 + g, 130 + g}, true};
        return field(x, y);
    });
    // A calm gray-green backdrop with soft clouds a few units lighter and a
    // small orange subject.
    const auto calm = test::paintComposite(320, 240, [](int x, int y) {
        const double cloud = 0.5 + 0.25 * std::sin(x / 23.0) * std::sin(y / 17.0) + 0.25 * std::sin((x + 2 * y) / 41.0);
        const int g = grain(x, y, 2), lift = int(10 * cloud);
        if (insideEllipse(x, y, 200, 90, 32, 26)) return Painted{{200 + g, 120 + g, 60 + g}, true};
        return Painted{{120 + lift + g, 128 + lift + g, 118 + lift + g}};
    });
    for (const auto& [name, picture] : {std::pair{"two-tone subject", &twoTone}, std::pair{"calm backdrop", &calm},
                                          std::pair{"two subjects", &twoSubjects}}) {
        const auto mask = SubjectRemoval::findSubjectMask(*picture->image);
        ASSERT_TRUE(mask) << name << ": " << mask.error().message;
        EXPECT_GE(test::intersectionOverUnion(**mask, picture->truth), 0.9) << name;
    }
}

// A patch of shadow on the backdrop stands out a little, never as much as
// the subject: no piece the cut keeps without a sure core of the subject is
// part of it.
TEST(ForegroundSeeds, PiecesWithoutASureCoreAreNotKept)
{
    const auto picture = test::paintComposite(320, 240, [](int x, int y) {
        if (insideEllipse(x, y, 100, 120, 55, 60)) {
            const int g = grain(x, y, 6);
            return Painted{{210 + g, 50 + g, 60 + g}, true};
        }
        Painted p = field(x, y);
        if (insideEllipse(x, y, 240, 150, 50, 40))
            for (int& c : p.rgb) c = c * 40 / 100;
        return p;
    });
    const auto mask = SubjectRemoval::findSubjectMask(*picture.image);
    ASSERT_TRUE(mask) << mask.error().message;
    EXPECT_GE(test::intersectionOverUnion(**mask, picture.truth), 0.9);
    EXPECT_LE(shareTaken(**mask, [](int x, int y) { return insideEllipse(x, y, 240, 150, 50, 40); }), 0.05);
}

// A glazed saucer on a cloth of its own colour: its smooth surface and its
// edge against the weave set it apart where the colour does not.
TEST(ForegroundTexture, ASubjectInItsBackdropsColourIsFoundByItsSurfaceAndEdge)
{
    const auto picture = test::paintComposite(320, 240, [](int x, int y) {
        const double shade = 1 + 0.05 * (x - 160) / 60.0;
        if (insideEllipse(x, y, 160, 120, 75, 60))
            return Painted{{int(190 * shade), int(45 * shade), int(40 * shade)}, true};
        // A weave: crossing threads, light and dark about the saucer's colour.
        const double warp = std::sin(x * 1.3) * std::sin(y * 0.35), weft = std::sin(y * 1.3) * std::sin(x * 0.35);
        const double t = 1 + 0.35 * (warp + weft) + 0.1 * (grain(x, y, 10) / 10.0);
        return Painted{{int(190 * t), int(45 * t), int(40 * t)}};
    });
    const auto mask = SubjectRemoval::findSubjectMask(*picture.image);
    ASSERT_TRUE(mask) << mask.error().message;
    EXPECT_GE(test::intersectionOverUnion(**mask, picture.truth), 0.85);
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
