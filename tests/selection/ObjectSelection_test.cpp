#include "selection/ObjectSelection.h"

#include "history/HistoryCommands.h"
#include "recognition/Composites.h"
#include "SelectionTestSupport.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionTools.h"
#include "support/CoroutineHelpers.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

namespace lv {
namespace {

std::vector<gfx::Point> pointsOf(std::initializer_list<std::pair<double, double>> list)
{
    std::vector<gfx::Point> out;
    for (auto [x, y] : list) out.push_back({x, y});
    return out;
}

double iou(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int64_t both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / double(either) : 1;
}

// The boundary F-measure at 2 pixels: the harmonic mean of the share of the
// answer's outline within 2 pixels of the truth's and the other way round
// (an outline pixel is inside with a 4-neighbour outside; the frame is none).
double boundaryF(const std::vector<uint8_t>& answer, const std::vector<uint8_t>& truth, int w, int h)
{
    const auto outline = [&](const std::vector<uint8_t>& m) {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (m[i] && ((x > 0 && !m[i - 1]) || (x + 1 < w && !m[i + 1]) || (y > 0 && !m[i - size_t(w)]) ||
                             (y + 1 < h && !m[i + size_t(w)])))
                    out.emplace_back(x, y);
            }
        return out;
    };
    const auto near = [&](const std::vector<std::pair<int, int>>& from, const std::vector<std::pair<int, int>>& to) {
        std::vector<uint8_t> reach(size_t(w) * size_t(h), 0);
        for (const auto& [x, y] : to)
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (dx * dx + dy * dy <= 4 && x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                        reach[size_t(y + dy) * size_t(w) + size_t(x + dx)] = 1;
        int64_t hit = 0;
        for (const auto& [x, y] : from) hit += reach[size_t(y) * size_t(w) + size_t(x)];
        return from.empty() ? 0.0 : double(hit) / double(from.size());
    };
    const auto a = outline(answer), t = outline(truth);
    const double precision = near(a, t), recall = near(t, a);
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

// A session whose one layer is the picture, the document its size.
void openPicture(test::SessionFixture& f, const test::Composite& c)
{
    ImageLayer layer = test::makeLayer("Picture");
    layer.asset->image = c.image;
    layer.transform.size = {double(c.width), double(c.height)};
    CanvasDocument doc;
    doc.id = Uuid::random();
    doc.width = c.width;
    doc.height = c.height;
    doc.layers = {layer};
    f.s().project.document.set(doc);
    f.s().setActiveLayerID(f.s().document()->layers.front().id);
}

std::vector<uint8_t> selectedMask(test::SessionFixture& f, int w, int h)
{
    const auto& selection = f.s().document()->selection;
    if (!selection) return std::vector<uint8_t>(size_t(w) * size_t(h), 0);
    return test::filledMask(selection->path, w, h);
}

TEST(OutlineSmoothing, SimplifiesAndCutsCornersOfEveryClosedPolygon)
{
    // A triangle keeps its points and comes out of three passes as 24.
    const auto triangle = pointsOf({{0, 0}, {10, 0}, {5, 8}});
    EXPECT_EQ(simplifyClosedPolygon(triangle, 1.6), triangle);
    EXPECT_EQ(smoothClosedPolygon(triangle, 3).size(), 24u);

    // A square with a point on every pixel corner of its sides (and a
    // closing duplicate) simplifies to its corners from the top left.
    std::vector<gfx::Point> square;
    for (int i = 10; i > 0; --i) square.push_back({12, double(2 + i)});   // right side, upward... from the bottom
    for (int i = 10; i > 0; --i) square.push_back({double(2 + i), 2});    // top, leftward
    for (int i = 0; i < 10; ++i) square.push_back({2, double(2 + i)});    // left, downward
    for (int i = 0; i < 10; ++i) square.push_back({double(2 + i), 12});   // bottom, rightward
    square.push_back(square.front());
    const auto corners = simplifyClosedPolygon(square, 1.6);
    EXPECT_EQ(corners, pointsOf({{2, 2}, {2, 12}, {12, 12}, {12, 2}}));
    EXPECT_EQ(smoothClosedPolygon(corners, 3).size(), 32u);

    // A point exactly at the tolerance from its chord goes; a sliver whose
    // simplification leaves fewer than 3 points keeps its own.
    EXPECT_EQ(simplifyClosedPolygon(pointsOf({{0, 0}, {5, 1.6}, {10, 0}, {10, 10}, {0, 10}}), 1.6),
              pointsOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    const auto sliver = pointsOf({{0, 0}, {5, 0.5}, {10, 0}, {5, -0.5}});
    EXPECT_EQ(simplifyClosedPolygon(sliver, 1.6), sliver);

    // Curves count by their end points; subpaths of fewer than 3 points go.
    gfx::Path path;
    path.moveTo({0, 0});
    path.lineTo({4, 0});
    path.moveTo({0, 0});
    path.quadCurveTo({50, 50}, {10, 0});
    path.curveTo({60, 60}, {70, 70}, {10, 10});
    path.lineTo({0, 10});
    path.closeSubpath();
    const gfx::Path smooth = ObjectSelection::smoothPath(path);
    ASSERT_EQ(smooth.elements().size(), 32u + 1u); // a square's 32 points (move, 31 lines) and the close
    EXPECT_LT(smooth.boundingBox().maxX(), 10.01);
    EXPECT_EQ(ObjectSelection::smoothPath(gfx::Path()).elements().size(), 0u);
}

TEST(ObjectSelection, EdgeOffsetErodesOrDilatesAtMostTenPassesCutAtTheBorder)
{
    const int64_t w = 40, h = 30;
    std::vector<uint8_t> block(size_t(w * h), 0);
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 25; ++x) block[size_t(y * w + x)] = 255; // touches the top and left border
    const auto count = [](const std::vector<uint8_t>& m) { return std::count(m.begin(), m.end(), uint8_t(255)); };
    struct Case {
        int64_t offset;
        int64_t expected;
    };
    for (const Case c : {Case{0, 25 * 20}, Case{25, 15 * 10}, Case{3, 22 * 17}, Case{-25, 35 * 30}, Case{-2, 27 * 22}}) {
        auto mask = block;
        ObjectSelection::offsetEdge(mask, w, h, c.offset);
        EXPECT_EQ(count(mask), c.expected) << c.offset;
        if (c.offset > 0) {
            EXPECT_EQ(mask[0], 255) << "the border pixels stay";
        }
    }
}

TEST(ObjectSelection, AClickSelectsTheObjectUnderItAndNothingOnTheBackground)
{
    const auto c = test::makeComposite(320, 200, {{80, 100, 40, 50, 210, 40, 40}, {240, 90, 45, 40, 40, 70, 220}});
    const auto truthOf = [&](double cx, double cy, double rx, double ry) {
        std::vector<uint8_t> t(size_t(c.width) * size_t(c.height), 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                t[size_t(y) * size_t(c.width) + size_t(x)] = dx * dx + dy * dy <= 1 ? 255 : 0;
            }
        return t;
    };
    for (const bool antialiased : {false, true}) {
        const auto left = ObjectSelection::objectPath(*c.image, 0, antialiased, 80, 100);
        const auto right = ObjectSelection::objectPath(*c.image, 0, antialiased, 240.5, 90.5);
        ASSERT_TRUE(left && *left && right && *right);
        EXPECT_GE(iou(test::filledMask(**left, 320, 200), truthOf(80, 100, 40, 50)), 0.9);
        EXPECT_GE(iou(test::filledMask(**right, 320, 200), truthOf(240, 90, 45, 40)), 0.9);
    }
    const auto background = ObjectSelection::objectPath(*c.image, 0, false, 160, 180);
    ASSERT_TRUE(background);
    EXPECT_FALSE(*background);
    EXPECT_TRUE(ObjectSelection::objectPath(*c.image, 0, false, 319.9, 10).has_value()); // the last column counts
    const auto outside = ObjectSelection::objectPath(*c.image, 0, false, 320, 10);
    ASSERT_TRUE(outside);
    EXPECT_FALSE(*outside);
}

// Smoothing takes the pixel steps out of an outline, not the corners of an
// object: each pass used to cut a quarter of every side, which rounds a box
// of 190 pixels by some 50 at each corner once its sides are straight lines.
TEST(ObjectSelection, AnAntialiasedOutlineKeepsTheCornersOfABox)
{
    const auto box = test::paintComposite(480, 360, [](int x, int y) {
        const int grain = int(test::hashNoise(uint32_t(x), uint32_t(y)) % 9) - 4;
        if (x >= 140 && x < 330 && y >= 80 && y < 270) return test::Painted{{200 + grain, 60 + grain, 50}, true};
        return test::Painted{{90 + grain, 120 + grain, 80 + grain}};
    });
    const auto path = ObjectSelection::objectPath(*box.image, 0, true, 235.5, 175.5);
    ASSERT_TRUE(path && *path);
    const auto mask = test::filledMask(**path, 480, 360);
    EXPECT_GE(iou(mask, box.truth), 0.98);
    for (const auto& [x, y] : {std::pair{142, 82}, std::pair{327, 82}, std::pair{142, 267}, std::pair{327, 267}})
        EXPECT_NE(mask[size_t(y) * 480 + size_t(x)], 0) << "the corner at " << x << "," << y << " was cut off";
}

TEST(ObjectSelection, AClickTakesTheWholeObjectWhosePartsAllButTouch)
{
    // A head above a suit, a strip of backdrop between them (a dark collar
    // the cut leaves out), clear of the frame: a click on either part
    // selects both.
    const auto person = test::paintComposite(320, 240, [](int x, int y) {
        const int grain = int(test::hashNoise(uint32_t(x), uint32_t(y)) % 13) - 6;
        const double hx = (x + 0.5 - 160) / 38, hy = (y + 0.5 - 70) / 42;
        if (hx * hx + hy * hy <= 1) return test::Painted{{225 + grain, 170 + grain, 140 + grain}, true};
        const double bx = (x + 0.5 - 160) / 95, by = (y + 0.5 - 172) / 56;
        if (y >= 116 && bx * bx + by * by <= 1) return test::Painted{{230 + grain, 110 + grain, 40 + grain}, true};
        return test::Painted{{90 + grain, 110 + grain, 60 + grain}};
    });
    for (const auto& [x, y] : {std::pair{160.5, 70.5}, std::pair{160.5, 170.5}}) {
        const auto path = ObjectSelection::objectPath(*person.image, 0, false, x, y);
        ASSERT_TRUE(path && *path) << x << "," << y;
        EXPECT_GE(iou(test::filledMask(**path, 320, 240), person.truth), 0.9) << x << "," << y;
    }
}

// The sample photos: a click on the astronaut's suit takes her face and
// hair too, and a click on her face the suit; a click on the coffee's saucer
// takes the cup on it, and a click on the cup the saucer.
TEST(ObjectSelection, AClickOnAPartOfAPhotosSubjectTakesTheWholeSubject)
{
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
    };
    struct Case {
        std::string photo;
        int w, h;
        std::vector<std::pair<double, double>> clicks;
        std::vector<Box> parts; // each at least 85 % selected by every click
    };
    for (const Case& c : {Case{"astronaut.png", 512, 512, {{200.5, 390.5}, {205.5, 135.5}},
                               {{190, 90, 50, 70}, {180, 25, 90, 35}, {60, 330, 120, 120}}},
                          Case{"coffee.png", 600, 400, {{120.5, 250.5}, {301.5, 221.5}},
                               {{100, 200, 60, 60}, {420, 180, 50, 60}, {200, 330, 60, 25}}}}) {
        const auto picture = test::samplePhoto(c.photo, c.w, c.h);
        ASSERT_TRUE(picture) << c.photo << " could not be read (python3-skimage, ImageMagick's convert)";
        for (const auto& [x, y] : c.clicks) {
            const auto path = ObjectSelection::objectPath(*picture, 0, false, x, y);
            ASSERT_TRUE(path && *path) << c.photo << ": a click at " << x << "," << y << " selected nothing";
            const auto mask = test::filledMask(**path, c.w, c.h);
            for (const Box& b : c.parts) {
                int64_t taken = 0;
                for (int py = b.y; py < b.y + b.h; ++py)
                    for (int px = b.x; px < b.x + b.w; ++px) taken += mask[size_t(py) * size_t(c.w) + size_t(px)] != 0;
                EXPECT_GE(double(taken), 0.85 * b.w * b.h)
                    << c.photo << ": a click at " << x << "," << y << " left out the part at " << b.x << "," << b.y;
            }
        }
    }
}

TEST(ObjectSelection, AClickOutsideEveryObjectSelectsNothing)
{
    // One large object; clicks on the background near the frame, in the
    // ring around the object and in a corner.
    const auto c = test::makeComposite(320, 240, {{160, 120, 110, 85, 200, 50, 60}});
    for (const auto& [x, y] : {std::pair{4.5, 4.5}, std::pair{315.5, 120.5}, std::pair{160.5, 235.5},
                               std::pair{40.5, 40.5}, std::pair{160.5, 20.5}, std::pair{300.5, 230.5}}) {
        const auto path = ObjectSelection::objectPath(*c.image, 0, false, x, y);
        ASSERT_TRUE(path);
        EXPECT_FALSE(*path) << "a click at " << x << "," << y << " selected something";
    }
    const auto object = ObjectSelection::objectPath(*c.image, 0, false, 160.5, 120.5);
    ASSERT_TRUE(object && *object);
    EXPECT_GE(iou(test::filledMask(**object, 320, 240), c.truth), 0.9);
}

// Two ellipses, red and blue, on a blurred plasma of olive and khaki with
// pink and yellow patches: the window walk's picture, made the same way.
// ImageMagick makes it at 16 bits a channel; `editorRounding` brings it to
// 8 bits as the editor does when it opens the walk's PNG (to the nearest),
// otherwise ImageMagick's own 8-bit output is read, which differs from it by
// a unit in a third of the pixels.
test::Composite twoObjectsOnPlasma(bool editorRounding)
{
    const int w = 640, h = 480;
    test::Composite c;
    c.width = w;
    c.height = h;
    const std::string command = std::string("convert -seed 31 -size 640x480 plasma:olive-khaki -blur 0x2 -fill '#c02030' "
                                            "-draw 'ellipse 170,240 100,120 0,360' -fill '#2040c0' -draw "
                                            "'ellipse 470,240 100,120 0,360' ") +
                                (editorRounding ? "-depth 16 -endian LSB rgba:-" : "-depth 8 rgba:-");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return c;
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    size_t read = 0;
    std::vector<uint16_t> wide(size_t(4 * w));
    for (int y = 0; y < h; ++y) {
        if (!editorRounding) {
            read += fread(bitmap->row(y), 1, size_t(4 * w), pipe);
            continue;
        }
        read += fread(wide.data(), 2, wide.size(), pipe);
        for (size_t i = 0; i < wide.size(); ++i) bitmap->row(y)[i] = uint8_t((uint32_t(wide[i]) * 255 + 32767) / 65535);
    }
    pclose(pipe);
    if (read != size_t(4 * w * h)) return c;
    c.truth.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double lx = (x + 0.5 - 170) / 100, rx = (x + 0.5 - 470) / 100, dy = (y + 0.5 - 240) / 120;
            c.truth[size_t(y) * size_t(w) + size_t(x)] = lx * lx + dy * dy <= 1 ? 1 : rx * rx + dy * dy <= 1 ? 2 : 0;
        }
    c.image = std::move(*bitmap).intoImage();
    return c;
}

// Pixels of the mask more than `margin` pixels outside every object.
int64_t selectedBackdrop(const std::vector<uint8_t>& mask, const test::Composite& c, double margin)
{
    int64_t out = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const double lx = (x + 0.5 - 170) / (100 + margin), rx = (x + 0.5 - 470) / (100 + margin);
            const double dy = (y + 0.5 - 240) / (120 + margin);
            out += mask[size_t(y) * size_t(c.width) + size_t(x)] && lx * lx + dy * dy > 1 && rx * rx + dy * dy > 1;
        }
    return out;
}

TEST(ObjectSelection, ObjectsOnABusyBackdropAreFoundWithoutTheBackdrop)
{
    // The same picture rounded to 8 bits either way: a unit here and there
    // must not bring a patch of the backdrop into an object.
    for (const bool editorRounding : {false, true}) {
        SCOPED_TRACE(editorRounding ? "rounded as the editor does" : "ImageMagick's 8 bits");
        const auto c = twoObjectsOnPlasma(editorRounding);
        ASSERT_TRUE(c.image) << "the picture could not be made (ImageMagick's convert)";
        const auto only = [&](uint8_t label) {
            std::vector<uint8_t> t(c.truth.size());
            for (size_t i = 0; i < t.size(); ++i) t[i] = label ? c.truth[i] == label : c.truth[i] != 0;
            return t;
        };
        for (const auto& [x, y, label] : {std::tuple{170.5, 240.5, 1}, std::tuple{470.5, 240.5, 2}}) {
            const auto path = ObjectSelection::objectPath(*c.image, 0, false, x, y);
            ASSERT_TRUE(path && *path) << "a click at " << x << "," << y << " selected nothing";
            const auto mask = test::filledMask(**path, c.width, c.height);
            EXPECT_GE(iou(mask, only(uint8_t(label))), 0.9) << x << "," << y;
            EXPECT_LT(selectedBackdrop(mask, c, 6), 500) << x << "," << y;
        }
        test::SessionFixture f;
        openPicture(f, c);
        const auto selecting = test::start(selectSubject(f.s(), SelectionMode::replace));
        test::settleSelectionJobs();
        ASSERT_TRUE(selecting.done());
        ASSERT_EQ(selecting.value(), CommandOutcome::done());
        const auto subject = selectedMask(f, c.width, c.height);
        EXPECT_GE(iou(subject, only(0)), 0.9);
        EXPECT_LT(selectedBackdrop(subject, c, 6), 1000);
    }
}

// A click takes its own object whole, its outline within 2 pixels of the
// object's, on the kinds of picture where that used to fail: a cut-out of a
// photo on a table out of focus (a ring of the table 3 to 5 pixels wide was
// taken along), two objects 50 pixels apart (both were taken as one), a muted
// object beside a vivid one (nothing was found on it), an object of a
// vivid and a muted part (the muted part was lost), a portrait in its pale
// oval beside a colour wheel (nothing was found on it) and a box of a photo
// beside a cup on gravel (only its red frame was found).
TEST(ObjectSelection, EachClickTakesItsOwnObjectUpToItsEdge)
{
    using test::Painted;
    const auto grain = [](int x, int y, int amplitude) {
        return int(test::hashNoise(uint32_t(x), uint32_t(y)) % uint32_t(2 * amplitude + 1)) - amplitude;
    };
    const auto inside = [](int x, int y, double cx, double cy, double rx, double ry) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        return dx * dx + dy * dy <= 1;
    };
    // A calm green field, and a table of wood out of focus (the coffee
    // photo's, beside the saucer).
    const auto field = [grain](int x, int y) {
        const int g = grain(x, y, 8);
        return Painted{{110 + g, 125 + g, 70 + g}};
    };
    // Composites of the quality run (tests/fixtures/recognition), 640 x 480.
    const auto fixtureMask = [](const std::string& name) {
        std::vector<uint8_t> out;
        const auto picture = test::pictureFile(test::fixturePath("recognition", name).string(), 640, 480);
        if (!picture) return out;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                out.push_back(picture->pixels().data[size_t(y) * picture->rowBytes() + size_t(4 * x)] >= 128 ? 255 : 0);
        return out;
    };
    const auto composite = [&](const std::string& name, const std::vector<std::vector<uint8_t>>& truths) {
        test::Composite c;
        c.width = 640;
        c.height = 480;
        c.image = test::pictureFile(test::fixturePath("recognition", name).string(), 640, 480);
        c.truth.assign(640 * 480, 0);
        for (const auto& t : truths)
            for (size_t i = 0; i < t.size() && i < c.truth.size(); ++i) c.truth[i] |= t[i];
        return c;
    };
    // A cut-out of the astronaut photo on the coffee photo's table, out of
    // focus; a box of the motorcycle photo (its red frame, the engine and the
    // floor) 37 px from an oval of the coffee photo, on gravel.
    const auto cutout = composite("cutout_on_wood.png", {fixtureMask("cutout_on_wood_truth.png")});
    const auto box = fixtureMask("box_beside_cup_truth2.png"), cup = fixtureMask("box_beside_cup_truth1.png");
    const auto boxBesideCup = composite("box_beside_cup.png", {box, cup});
    ASSERT_TRUE(cutout.image && boxBesideCup.image && box.size() == 640 * 480 && cup.size() == 640 * 480)
        << "a composite fixture could not be read (ImageMagick's convert)";
    struct Object {
        double cx, cy, rx, ry;
        std::vector<uint8_t> truth = {}; // its own, where it is not the subject within the ellipse
    };
    struct Case {
        std::string name;
        test::Composite picture;
        std::vector<Object> objects; // clicked at their centres; each its own truth
    };
    const auto rainbow = [](int x, int y, double cx, double cy) {
        const double a = std::atan2(y - cy, x - cx);
        return std::array<int, 3>{int(128 + 127 * std::cos(a)), int(128 + 127 * std::cos(a - 2.1)),
                                  int(128 + 127 * std::cos(a + 2.1))};
    };
    std::vector<Case> cases;
    cases.push_back({"a cut-out on a table out of focus", cutout, {{244, 268, 0, 0}}});
    // The floor and the engine stand out little more than the gravel's
    // light stones just outside the box (nothing but the red frame was
    // found on it, 0.38 of the box).
    cases.push_back({"a box of a photo beside a cup on gravel", boxBesideCup, {{393, 233, 0, 0, box}, {167, 206, 0, 0, cup}}});
    cases.push_back({"two ovals 50 pixels apart",
                     test::paintComposite(640, 400,
                                          [&](int x, int y) {
                                              if (inside(x, y, 165, 200, 110, 95))
                                                  return Painted{{200 + grain(x, y, 6), 150 + grain(x, y, 6), 60}, true};
                                              if (inside(x, y, 435, 200, 110, 95))
                                                  return Painted{{200 + grain(x, y, 6), 150 + grain(x, y, 6), 60}, true};
                                              return Painted{{60 + grain(x, y, 10), 110 + grain(x, y, 10), 70}};
                                          }),
                     {{165, 200, 110, 95}, {435, 200, 110, 95}}});
    cases.push_back({"a muted oval beside a vivid one",
                     test::paintComposite(640, 400,
                                          [&](int x, int y) {
                                              if (inside(x, y, 470, 200, 90, 90)) return Painted{rainbow(x, y, 470, 200), true};
                                              if (inside(x, y, 180, 220, 85, 60))
                                                  return Painted{{140 + grain(x, y, 8), 100 + grain(x, y, 8), 80}, true};
                                              return field(x, y);
                                          }),
                     {{180, 220, 85, 60}, {470, 200, 90, 90}}});
    cases.push_back({"a muted part under a vivid one",
                     test::paintComposite(480, 400,
                                          [&](int x, int y) {
                                              if (inside(x, y, 240, 130, 80, 80)) return Painted{rainbow(x, y, 240, 130), true};
                                              if (y > 130 && inside(x, y, 240, 270, 150, 70))
                                                  return Painted{{140 + grain(x, y, 8), 100 + grain(x, y, 8), 80}, true};
                                              return field(x, y);
                                          }),
                     {{240, 200, 0, 0}}});
    // A portrait in its pale oval on grey stones, beside a colour wheel: the
    // wheel stands out so much more that no part of the portrait reached the
    // level a seed had to (nothing was found on it).
    const auto stones = [grain](int x, int y) {
        const int g = grain(x / 3, y / 3, 40) + grain(x, y, 6);
        return Painted{{120 + g, 120 + g, 118 + g}};
    };
    cases.push_back({"a portrait in its pale oval beside a colour wheel",
                     test::paintComposite(640, 400,
                                          [&](int x, int y) {
                                              if (inside(x, y, 470, 200, 90, 90)) return Painted{rainbow(x, y, 470, 200), true};
                                              if (inside(x, y, 170, 210, 60, 75))
                                                  return Painted{{200 + grain(x, y, 10), 150 + grain(x, y, 10), 120}, true};
                                              if (inside(x, y, 170, 210, 110, 95))
                                                  return Painted{{205 + grain(x, y, 4), 200 + grain(x, y, 4), 192}, true};
                                              return stones(x, y);
                                          }),
                     {{170, 210, 110, 95}, {470, 200, 90, 90}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.picture.width, h = c.picture.height;
        for (const Object& o : c.objects) {
            // The object's own truth: the painted subject within it, or the
            // whole subject where it has no extent of its own.
            std::vector<uint8_t> own(c.picture.truth.size(), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    own[i] = o.truth.empty() ? c.picture.truth[i] && (o.rx == 0 || inside(x, y, o.cx, o.cy, o.rx + 1, o.ry + 1))
                                             : o.truth[i];
                }
            const auto path = ObjectSelection::objectPath(*c.picture.image, 0, false, o.cx + 0.5, o.cy + 0.5);
            ASSERT_TRUE(path) << path.error().message;
            if (!*path) {
                ADD_FAILURE() << "a click at " << o.cx << "," << o.cy << " selected nothing";
                continue;
            }
            const auto mask = test::filledMask(**path, w, h);
            EXPECT_GE(iou(mask, own), 0.95) << o.cx << "," << o.cy;
            EXPECT_GE(boundaryF(mask, own, w, h), 0.9) << o.cx << "," << o.cy;
        }
    }
}

TEST(ObjectSelection, ClicksCombineWithTheSelectionByTheirMode)
{
    const auto c = test::makeComposite(240, 160, {{60, 80, 35, 40, 210, 40, 40}, {180, 80, 35, 40, 40, 70, 220}});
    test::SessionFixture f;
    openPicture(f, c);
    auto click = [&](SelectionMode mode, gfx::Point p) {
        bool done = false;
        selectObject(f.s(), mode, p, [&] { done = true; });
        EXPECT_TRUE(f.s().busy.isProjectBusy.get() || done);
        test::settleSelectionJobs();
        EXPECT_TRUE(done);
        EXPECT_FALSE(f.s().busy.isProjectBusy.get());
    };
    click(SelectionMode::replace, {60, 80});
    const auto left = selectedMask(f, 240, 160);
    click(SelectionMode::add, {180, 80});
    const auto both = selectedMask(f, 240, 160);
    click(SelectionMode::subtract, {60, 80});
    const auto right = selectedMask(f, 240, 160);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Object Selection", "Object Selection", "Object Selection"}));
    const auto area = [](const std::vector<uint8_t>& m) { return std::count_if(m.begin(), m.end(), [](uint8_t v) { return v; }); };
    EXPECT_NEAR(double(area(both)), double(area(left) + area(right)), 0.02 * double(area(both)));
    EXPECT_EQ(left[80 * 240 + 60], 255);
    EXPECT_EQ(left[80 * 240 + 180], 0);
    EXPECT_EQ(right[80 * 240 + 60], 0);
    EXPECT_EQ(right[80 * 240 + 180], 255);

    // Add or Subtract on the background change nothing; New deselects.
    click(SelectionMode::add, {120, 150});
    EXPECT_EQ(f.undoNames().size(), 3u);
    click(SelectionMode::replace, {120, 150});
    EXPECT_FALSE(f.s().document()->selection);
    EXPECT_EQ(f.undoNames().back(), "Deselect");
}

TEST(SelectSubject, SelectsTheObjectOrSaysThereIsNone)
{
    const auto c = test::makeComposite(240, 160, {{150, 70, 50, 40, 230, 200, 60}});
    test::SessionFixture f;
    openPicture(f, c);
    EXPECT_TRUE(canSelectSubject(f.s()));
    const auto selecting = test::start(selectSubject(f.s(), SelectionMode::replace));
    EXPECT_TRUE(f.s().busy.isProjectBusy.get());
    EXPECT_FALSE(canSelectSubject(f.s()));
    test::settleSelectionJobs();
    ASSERT_TRUE(selecting.done());
    EXPECT_EQ(selecting.value(), CommandOutcome::done());
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Select Subject"});
    EXPECT_GE(iou(selectedMask(f, 240, 160), c.truth), 0.9);

    // A plain picture: no subject, the message, the selection unchanged.
    auto bitmap = gfx::Bitmap::make(240, 160, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 160; ++y) std::fill_n(bitmap->row(y), 4 * 240, uint8_t(200));
    f.s().updateDocument([&](CanvasDocument& doc) { doc.layers[0].asset->image = std::move(*bitmap).intoImage(); });
    const auto again = test::start(selectSubject(f.s(), SelectionMode::replace));
    test::settleSelectionJobs();
    ASSERT_TRUE(again.done());
    EXPECT_EQ(again.value(), CommandOutcome::refused("No foreground subject was detected in this layer. Try an "
                                                     "image with a more distinct subject."));
    EXPECT_TRUE(f.s().document()->selection);
}

} // namespace
} // namespace lv
