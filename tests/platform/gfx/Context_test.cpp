#include "platform/gfx/Context.h"

#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <tuple>
#include <vector>

namespace lv::gfx {
namespace {

using test::picturesNear;

Context makeContext(int w, int h, PixelFormat f = PixelFormat::gray8)
{
    auto c = Context::make(w, h, f);
    EXPECT_TRUE(c);
    return std::move(*c);
}

// Exact area of a polygon inside the unit pixel square at (px, py): the
// polygon clipped by the square's four sides (Sutherland-Hodgman), then the
// shoelace formula.
double areaInPixel(std::vector<Point> poly, double px, double py)
{
    const auto clip = [&](auto inside, auto cross) {
        std::vector<Point> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i], b = poly[(i + 1) % poly.size()];
            if (inside(b)) {
                if (!inside(a)) out.push_back(cross(a, b));
                out.push_back(b);
            } else if (inside(a)) {
                out.push_back(cross(a, b));
            }
        }
        poly = out;
    };
    const auto atX = [](double x) { return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; }; };
    const auto atY = [](double y) { return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; }; };
    clip([&](Point p) { return p.x >= px; }, atX(px));
    clip([&](Point p) { return p.x <= px + 1; }, atX(px + 1));
    clip([&](Point p) { return p.y >= py; }, atY(py));
    clip([&](Point p) { return p.y <= py + 1; }, atY(py + 1));
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i], b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - a.y * b.x;
    }
    return std::fabs(area) / 2;
}

bool insidePolygon(const std::vector<Point>& poly, Point p)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    return in;
}

// Antialiased coverage is the area of each pixel inside the shape (within one
// level of rounding); without antialiasing a pixel is in when its centre is.
TEST(Context, FillCoverageFollowsTheShape)
{
    const double c = std::cos(0.5), s = std::sin(0.5);
    std::vector<Point> square;
    for (Point p : {Point{-7, -7}, Point{7, -7}, Point{7, 7}, Point{-7, 7}})
        square.push_back({16.3 + c * p.x - s * p.y, 15.7 + s * p.x + c * p.y});
    const std::vector<Point> triangle{{3.2, 28.9}, {29.6, 30.1}, {11.1, 20.35}};
    for (const auto& poly : {square, triangle})
        for (bool aa : {true, false}) {
            Context ctx = makeContext(32, 32);
            ctx.setShouldAntialias(aa);
            ctx.setFillColor(Color::gray(1));
            Path path;
            path.addLines(poly);
            path.closeSubpath();
            ctx.fillPath(path);
            std::vector<uint8_t> expected(32 * 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    expected[y * 32 + x] = aa ? static_cast<uint8_t>(std::lround(areaInPixel(poly, x, y) * 255))
                                              : (insidePolygon(poly, {x + 0.5, y + 0.5}) ? 255 : 0);
            EXPECT_TRUE(picturesNear(ctx.bitmap().view(), PixelView::gray(expected.data(), 32, 32, 32), aa ? 1 : 0,
                                     std::string("fill-") + (poly.size() == 4 ? "square" : "triangle") + (aa ? "-aa" : "-aliased")));
        }
}

TEST(Context, FillRulesDecideNestedOutlines)
{
    Path nested; // two squares turning the same way
    nested.addRect(Rect(2, 2, 12, 12));
    nested.addRect(Rect(5, 5, 6, 6));
    for (FillRule rule : {FillRule::nonZero, FillRule::evenOdd})
        for (bool aa : {true, false}) {
            Context ctx = makeContext(16, 16);
            ctx.setShouldAntialias(aa);
            ctx.setFillColor(Color::gray(1));
            ctx.fillPath(nested, rule);
            EXPECT_EQ(ctx.bitmap().row(8)[8], rule == FillRule::nonZero ? 255 : 0) << int(rule) << aa;
            EXPECT_EQ(ctx.bitmap().row(3)[3], 255);
            EXPECT_EQ(ctx.bitmap().row(1)[1], 0);
        }
}

TEST(Context, TransformsComposeAndStateRestores)
{
    Context ctx = makeContext(20, 20);
    ctx.setFillColor(Color::gray(1));
    ctx.save();
    ctx.translate(10, 2);
    ctx.scale(2, 3);
    ctx.fillRect(Rect(0, 0, 2, 1)); // lands on (10, 2) .. (14, 5)
    ctx.rotate(std::numbers::pi / 2);
    ctx.setFillColor(Color::gray(0.5));
    ctx.fillRect(Rect(1, 1, 1, 1)); // (x, y) ↦ (−y, x) first: (−2..−1, 1..2) ↦ (6..8, 5..8)
    ctx.restore();
    EXPECT_TRUE(ctx.transform().isIdentity());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool first = x >= 10 && x < 14 && y >= 2 && y < 5;
            const bool second = x >= 6 && x < 8 && y >= 5 && y < 8;
            ASSERT_EQ(ctx.bitmap().row(y)[x], first ? 255 : second ? 128 : 0) << x << "," << y;
        }
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// A gray mask under each of the eight right-angle orientations, as a clip
// filled with white, equals the mask's pixels moved the same way.
TEST(Context, ClipToMaskFollowsRotationsAndFlips)
{
    const int w = 5, h = 3;
    std::vector<uint8_t> mask = randomBytes(w * h, 3);
    const PixelView view = PixelView::gray(mask.data(), w, h, w);
    for (int quarter = 0; quarter < 4; ++quarter)
        for (bool flip : {false, true}) {
            Context ctx = makeContext(8, 8);
            ctx.setInterpolationQuality(InterpolationQuality::none);
            // Rotate about the point (4, 4), then mirror left to right about it.
            ctx.translate(4, 4);
            ctx.rotate(quarter * std::numbers::pi / 2);
            ctx.scale(flip ? -1 : 1, 1);
            ctx.clipToMask(Rect(-2, -1, w, h), view);
            ctx.setFillColor(Color::gray(1));
            ctx.fillRect(Rect(-100, -100, 200, 200));
            std::vector<uint8_t> expected(64, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Centre of mask pixel (x, y) in user space, then through the transform.
                    double ux = -2 + x + 0.5, uy = -1 + y + 0.5;
                    if (flip) ux = -ux;
                    for (int k = 0; k < quarter; ++k) std::tie(ux, uy) = std::pair{-uy, ux};
                    const int dx = static_cast<int>(std::floor(ux + 4)), dy = static_cast<int>(std::floor(uy + 4));
                    expected[dy * 8 + dx] = mask[y * w + x];
                }
            EXPECT_TRUE(picturesNear(ctx.bitmap().view(), PixelView::gray(expected.data(), 8, 8, 8), 0,
                                     "clip-mask-q" + std::to_string(quarter) + (flip ? "-flip" : "")));
        }
}

// The gray-copy rule: fill black, clip to the image over the rectangle, fill
// white; the rectangle then holds the image's values exactly.
TEST(Context, GrayCopyReproducesValues)
{
    std::vector<uint8_t> mask = randomBytes(6 * 4, 9);
    Context ctx = makeContext(10, 10);
    ctx.setFillColor(Color::gray(0.3));
    ctx.fillRect(Rect(0, 0, 10, 10));
    ctx.setFillColor(Color::gray(0));
    ctx.fillRect(Rect(2, 3, 6, 4));
    ctx.clipToMask(Rect(2, 3, 6, 4), PixelView::gray(mask.data(), 6, 4, 6));
    ctx.setFillColor(Color::gray(1));
    ctx.fillRect(Rect(2, 3, 6, 4));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool in = x >= 2 && x < 8 && y >= 3 && y < 7;
            ASSERT_EQ(ctx.bitmap().row(y)[x], in ? mask[(y - 3) * 6 + (x - 2)] : 77) << x << "," << y;
        }
}

TEST(Context, ClipsNarrowUntilRestored)
{
    Context ctx = makeContext(20, 20);
    ctx.setFillColor(Color::gray(1));
    ctx.save();
    ctx.scale(2, 2);
    ctx.clipToRect(Rect(1, 1, 5, 5)); // pixels 2 ..< 12
    Path disc;
    disc.addEllipse(Rect(2, 2, 4, 4)); // radius 4 px around (8, 8)
    ctx.clipToPath(disc);
    EXPECT_EQ(ctx.clipBoundingBox(), Rect(2, 2, 4, 4));
    ctx.fillRect(Rect(0, 0, 10, 10));
    ctx.restore();
    EXPECT_EQ(ctx.bitmap().row(8)[8], 255);  // inside both
    EXPECT_EQ(ctx.bitmap().row(13)[8], 0);   // outside the rectangle
    EXPECT_EQ(ctx.bitmap().row(2)[2], 0);    // in the rectangle, outside the disc
    ctx.fillRect(Rect(15, 15, 2, 2));
    EXPECT_EQ(ctx.bitmap().row(16)[16], 255); // clip gone after restore
}

TEST(Context, StrokesCoverTheSweptBand)
{
    struct Case {
        LineCap cap;
        int x0, x1; // covered columns of row 4 and 5
    };
    for (const Case& c : {Case{LineCap::butt, 3, 10}, Case{LineCap::square, 2, 11}}) {
        Context ctx = makeContext(14, 10);
        ctx.setStrokeColor(Color::gray(1));
        ctx.setLineWidth(2);
        ctx.setLineCap(c.cap);
        Path line;
        line.moveTo({3, 5});
        line.lineTo({10, 5});
        ctx.strokePath(line);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 14; ++x)
                ASSERT_EQ(ctx.bitmap().row(y)[x], (y == 4 || y == 5) && x >= c.x0 && x < c.x1 ? 255 : 0)
                    << int(c.cap) << " at " << x << "," << y;
    }
    // A miter join fills the outer corner square; a bevel cuts it in half.
    for (LineJoin join : {LineJoin::miter, LineJoin::bevel}) {
        Context ctx = makeContext(12, 12);
        ctx.setStrokeColor(Color::gray(1));
        ctx.setLineWidth(2);
        ctx.setLineJoin(join);
        Path corner;
        corner.moveTo({2, 4});
        corner.lineTo({8, 4});
        corner.lineTo({8, 10});
        ctx.strokePath(corner);
        EXPECT_EQ(ctx.bitmap().row(3)[8], join == LineJoin::miter ? 255 : 128);
    }
}

std::vector<uint8_t> colourPixels(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(static_cast<size_t>(n) * 4);
    for (int i = 0; i < n; ++i) {
        const uint8_t a = static_cast<uint8_t>(rng());
        for (int c = 0; c < 3; ++c) px[4 * i + c] = static_cast<uint8_t>(rng() % (a + 1));
        px[4 * i + 3] = a;
    }
    return px;
}

// Whole-pixel placements are exact copies whatever the quality; scaling by 2
// without interpolation repeats pixels; mirroring reverses rows and columns.
TEST(Context, DrawImagePlacesPixelsExactly)
{
    const int w = 4, h = 3;
    std::vector<uint8_t> src = colourPixels(w * h, 5);
    const PixelView view = PixelView::rgba(src.data(), w, h, w * 4);
    struct Case {
        const char* name;
        InterpolationQuality quality;
        AffineTransform ctm;
        Rect rect;
        int scale;
        bool flipX, flipY;
    };
    const Case cases[] = {
        {"identity-high", InterpolationQuality::high, {}, Rect(2, 1, w, h), 1, false, false},
        {"identity-low", InterpolationQuality::low, {}, Rect(2, 1, w, h), 1, false, false},
        {"double-none", InterpolationQuality::none, {}, Rect(0, 0, 2 * w, 2 * h), 2, false, false},
        {"mirror-x-low", InterpolationQuality::low, {-1, 0, 0, 1, 10, 0}, Rect(2, 1, w, h), 1, true, false},
        {"mirror-y-high", InterpolationQuality::high, {1, 0, 0, -1, 0, 8}, Rect(2, 1, w, h), 1, false, true},
    };
    for (const Case& c : cases) {
        Context ctx = makeContext(10, 8, PixelFormat::rgba8Premultiplied);
        ctx.setBlendMode(BlendMode::copy);
        ctx.setInterpolationQuality(c.quality);
        ctx.concat(c.ctm);
        ctx.drawImage(view, c.rect);
        std::vector<uint8_t> expected(10 * 8 * 4, 0);
        for (int y = 0; y < h * c.scale; ++y)
            for (int x = 0; x < w * c.scale; ++x) {
                const Point user{c.rect.minX() + x + 0.5, c.rect.minY() + y + 0.5};
                const Point dev = c.ctm.apply(user);
                const int sx = x / c.scale, sy = y / c.scale;
                std::memcpy(&expected[(int(dev.y) * 10 + int(dev.x)) * 4], &src[(sy * w + sx) * 4], 4);
            }
        EXPECT_TRUE(picturesNear(ctx.bitmap().view(), PixelView::rgba(expected.data(), 10, 8, 40), 0,
                                 std::string("draw-") + c.name));
    }
}

// Nearest sampling enlarged by a factor that puts pixel centres on source
// pixel edges (1.5×, 2.5×, 1.25×, with whole and part-pixel offsets) picks
// what exact arithmetic picks — the pixel after the edge — so columns and
// rows repeat evenly; the mapping's last-place rounding used to pick either
// side. Expected picks are worked out in integers.
TEST(Context, NearestSamplingPicksThePixelAfterAnEdge)
{
    constexpr int w = 24, h = 24, side = 40;
    std::vector<uint8_t> src(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src[y * w + x] = uint8_t(x * 10 + (y % 2));
    const PixelView view = PixelView::gray(src.data(), w, h, w);
    struct Case {
        int num, den; // scale num/den
        int offsetQuarters; // translation in quarters of a device pixel, both axes
    };
    for (const Case c : {Case{3, 2, 0}, Case{3, 2, -12}, Case{3, 2, 2}, Case{5, 2, -3}, Case{5, 4, 6}, Case{7, 3, 0}}) {
        Context ctx = makeContext(side, side);
        ctx.setInterpolationQuality(InterpolationQuality::none);
        ctx.concat(AffineTransform{double(c.num) / c.den, 0, 0, double(c.num) / c.den, c.offsetQuarters / 4.0,
                                   c.offsetQuarters / 4.0});
        ctx.drawImage(view, Rect(0, 0, w, h));
        int wrong = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Source position of centre (x + ½): ((4x + 2 − offset) / 4) · den / num.
                const auto pick = [&](int i) {
                    const int64_t n = int64_t(4 * i + 2 - c.offsetQuarters) * c.den, d = int64_t(4) * c.num;
                    return n >= 0 ? n / d : -((-n + d - 1) / d);
                };
                const int64_t sx = pick(x), sy = pick(y);
                // Only centres well inside the drawn box (its sharp edges are a separate rule).
                if (sx < 1 || sy < 1 || sx >= w - 1 || sy >= h - 1) continue;
                if (ctx.bitmap().row(y)[x] != src[sy * w + sx]) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "scale " << c.num << "/" << c.den << ", offset " << c.offsetQuarters << "/4";
    }
}

// The high-quality filter reduces without aliasing: a one-pixel checkerboard
// drawn at a quarter of its size is even middle gray (within 2 levels), while
// nearest sampling keeps black or white; and a flat image stays flat at any
// scale and angle.
TEST(Context, HighQualityReductionIsAProperFilter)
{
    std::vector<uint8_t> board(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) board[y * 64 + x] = (x + y) % 2 ? 255 : 0;
    const PixelView view = PixelView::gray(board.data(), 64, 64, 64);
    for (InterpolationQuality q : {InterpolationQuality::high, InterpolationQuality::none}) {
        Context ctx = makeContext(16, 16);
        ctx.setInterpolationQuality(q);
        ctx.drawImage(view, Rect(0, 0, 16, 16));
        int worst = 0;
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x) worst = std::max(worst, std::abs(ctx.bitmap().row(y)[x] - 128));
        if (q == InterpolationQuality::high)
            EXPECT_LE(worst, 2);
        else
            EXPECT_GE(worst, 127);
    }
    std::vector<uint8_t> flat(40 * 30 * 4);
    for (size_t i = 0; i < flat.size(); i += 4) flat[i] = 90, flat[i + 1] = 60, flat[i + 2] = 30, flat[i + 3] = 200;
    for (double angle : {0.0, 0.7}) {
        Context ctx = makeContext(40, 40, PixelFormat::rgba8Premultiplied);
        ctx.setInterpolationQuality(InterpolationQuality::high);
        ctx.translate(20, 20);
        ctx.rotate(angle);
        ctx.drawImage(PixelView::rgba(flat.data(), 40, 30, 160), Rect(-9, -7, 17.5, 13.1));
        const uint8_t* centre = ctx.bitmap().row(20) + 20 * 4;
        EXPECT_EQ(centre[0], 90);
        EXPECT_EQ(centre[3], 200);
    }
}

TEST(Context, BlendModeAndAlphaApplyToDrawing)
{
    const int n = 16;
    std::vector<uint8_t> src = colourPixels(n, 11), backdrop = colourPixels(n, 12);
    for (BlendMode mode : {BlendMode::multiply, BlendMode::hue, BlendMode::copy}) {
        Context ctx = makeContext(n, 1, PixelFormat::rgba8Premultiplied);
        std::memcpy(ctx.bitmap().data(), backdrop.data(), backdrop.size());
        ctx.setBlendMode(mode);
        ctx.setAlpha(0.5);
        ctx.drawImage(PixelView::rgba(src.data(), n, 1, n * 4), Rect(0, 0, n, 1));
        std::vector<uint8_t> expected = backdrop;
        blendRow(mode, expected.data(), src.data(), n, nullptr, 128);
        EXPECT_TRUE(picturesNear(ctx.bitmap().view(), PixelView::rgba(expected.data(), n, 1, n * 4), 0,
                                 "context-blend-" + std::string(blendModeName(mode))));
    }
}

} // namespace
} // namespace lv::gfx
