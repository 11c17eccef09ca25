// Text pictures set in DejaVu Sans (fonts-dejavu-core), whose metrics are
// fixed; widths are checked against the advances HarfBuzz's own hb-shape
// (libharfbuzz-bin) reports for the font file.
#include "text/TextRendering.h"

#include "text/detail/StyledTextLayout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace lv {
namespace {

// The renderer looks a font up by family name while hb-shape takes a file path, so both constants
// must name the same face.
constexpr const char* pinnedFont = "DejaVu Sans";
constexpr const char* pinnedFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

LayerTextStyle style(std::string content, double size = 72)
{
    LayerTextStyle s;
    s.content = std::move(content);
    s.fontName = std::string(pinnedFont);
    s.fontSize = size;
    return s;
}

// Sum of the glyph advances hb-shape gives for the text, in pixels at `size`.
std::optional<double> hbShapeAdvance(const std::string& text, double size)
{
    // The text goes into a shell command between single quotes, so it must not hold a single quote
    // itself.
    const std::string command =
        std::string("hb-shape --no-glyph-names --no-clusters ") + pinnedFontFile + " '" + text + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // The shell ends with a non-zero status when hb-shape or the font file is missing, so that
    // case becomes nullopt instead of a width of 0.
    if (pclose(pipe) != 0) return std::nullopt;
    // [gid+advance|gid+advance|...] in font units of a 2048-unit em.
    double units = 0;
    // Takes the signed number after each plus sign and so skips the glyph ids. "[5+1024|6+512]"
    // sums to 1536 units, which at size 72 is 1536 × 72 / 2048 = 54 pixels.
    const std::regex glyph(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), glyph); it != std::sregex_iterator(); ++it)
        units += std::stod((*it)[1]);
    return units * size / 2048.0;
}

// Rows that hold ink in the picture, as runs [first, last].
std::vector<std::pair<int, int>> inkBands(const gfx::Image& image)
{
    const auto px = image.pixels();
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = 0; y < int(px.height); ++y) {
        bool ink = false;
        // The fourth byte of a pixel is its alpha. Faint antialiased edges of 128 or less do not
        // count as ink, and the scan of a row ends at its first ink pixel.
        for (int x = 0; x < int(px.width) && !ink; ++x) ink = px.row(y)[x * 4 + 3] > 128;
        // An ink row after a row without ink opens a band, and further ink rows move its end: ink
        // on rows 3, 4, 5 and 9 gives [3, 5] and [9, 9].
        if (ink && !inBand) bands.push_back({y, y});
        if (ink) bands.back().second = y;
        inBand = ink;
    }
    return bands;
}

TEST(TextRendering, PointTextIsItsAdvancesPlusThePadding)
{
    // Without this the renderer would draw a substitute font, and the widths would differ for a
    // reason that has nothing to do with the layout.
    ASSERT_TRUE(isFontInstalled(pinnedFont)) << "fonts-dejavu-core is needed";
    const auto advance = hbShapeAdvance("Text", 72);
    ASSERT_TRUE(advance) << "hb-shape (libharfbuzz-bin) is needed";
    const auto extent = measureText(style("Text"));
    ASSERT_TRUE(extent);
    EXPECT_NEAR(extent->width, *advance, 1.0);

    const auto image = renderTextImage(style("Text"));
    ASSERT_TRUE(image);
    // 24 of padding and 0.1 × 72 at the right, rounded up; one line of 86.4
    // rounded up, plus the padding.
    EXPECT_NEAR((*image)->width(), std::ceil(*advance + 24 + 7.2), 1.0);
    // 86.4 becomes 87, and 87 + 24 is 111. The check is exact, since the line height comes from
    // the font size and not from the font's metrics.
    EXPECT_EQ((*image)->height(), 111);

    // Tracking adds its pixels after every character, the last one too.
    LayerTextStyle tracked = style("Text");
    tracked.tracking = 10;
    const auto wider = measureText(tracked);
    ASSERT_TRUE(wider);
    // Four characters × 10 pixels; tracking added just between them would give 30.
    EXPECT_NEAR(wider->width, extent->width + 40, 0.01);
}

TEST(TextRendering, EveryLineIsExactlyTheLeadingHigh)
{
    LayerTextStyle s = style("H\nH\nH", 40);
    s.leading = 50;
    const auto image = renderTextImage(s);
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)->height(), 3 * 50 + 24);
    const auto bands = inkBands(**image);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[1].first - bands[0].first, 50);
    EXPECT_EQ(bands[2].first - bands[1].first, 50);
    EXPECT_EQ(bands[1].second - bands[0].second, 50);

    // The baseline of the first line: a capital H stands on it.
    const auto baseline = textBaselineOffset(s, (*image)->width(), (*image)->height());
    ASSERT_TRUE(baseline);
    // The band ends at the last row with ink, so the edge the letter stands on is one further
    // down.
    EXPECT_NEAR(bands[0].second + 1, *baseline, 1.0);

    // Automatic leading: 1.2 × the size, whatever the font's own line height.
    LayerTextStyle automatic = style("H\nH", 100);
    EXPECT_EQ(textLineHeight(automatic), 120);
    const auto two = measureText(automatic);
    ASSERT_TRUE(two);
    // Two lines of 120 and no padding: measureText gives the extent of the text alone, and the 24
    // is added for the picture.
    EXPECT_EQ(two->height, 240);
}

TEST(TextRendering, SizesOfBoxAndEmptyText)
{
    LayerTextStyle box = style("Some words that wrap");
    box.boxSize = gfx::Size{20.2, 30.7};
    auto image = renderTextImage(box);
    ASSERT_TRUE(image);
    // A box sets the picture's size by itself, with fractions rounded up and no padding added
    // around it.
    EXPECT_EQ((*image)->width(), 21);
    EXPECT_EQ((*image)->height(), 31);

    // The padding takes 24 of the box's height, more than its 16, so there is no room for a line.
    box.boxSize = gfx::Size{16, 16};
    image = renderTextImage(box);
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)->width(), 16);
    EXPECT_TRUE(inkBands(**image).empty()) << "a line that does not fit is not drawn";

    // An empty point text is one line high and fully transparent.
    image = renderTextImage(style("", 100));
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)->height(), 120 + 24);
    EXPECT_GE((*image)->width(), 16);
    EXPECT_TRUE(inkBands(**image).empty());
}

TEST(TextRendering, BoxTextWrapsAtWords)
{
    LayerTextStyle s = style("one two three", 20);
    const auto single = measureText(s);
    ASSERT_TRUE(single);
    // Once the padding is taken off, 70% of the unwrapped width is left: too little for one line,
    // enough for two. The height has room for more, so the count shows the wrapping alone.
    s.boxSize = gfx::Size{single->width * 0.7 + 24, 200};
    const auto image = renderTextImage(s);
    ASSERT_TRUE(image);
    EXPECT_EQ(inkBands(**image).size(), 2u);
}

TEST(TextRendering, LinesBelowTheBoxAreLeftOutAndTheOthersDrawn)
{
    LayerTextStyle s = style("one\ntwo\nthree", 24);
    // Of the 100, 24 go to the padding; the remaining 76 hold 57.6 but not the 86.4 of three
    // lines.
    s.boxSize = gfx::Size{260, 100}; // room for two lines of 28.8
    const auto image = renderTextImage(s);
    ASSERT_TRUE(image);
    EXPECT_EQ(inkBands(**image).size(), 2u);
}

// The style laid out whole and painted into RGBA8888 memory, the plain way.
gfx::ImageRef plainPicture(const LayerTextStyle& style)
{
    const auto size = textPictureSize(style);
    auto bitmap = gfx::Bitmap::make(int64_t(size->width), int64_t(size->height), gfx::PixelFormat::rgba8Premultiplied);
    // QImage wraps the bitmap's memory without copying, so the painter writes straight into the
    // bitmap, whose row stride must be passed along.
    QImage image(bitmap->data(), bitmap->width(), bitmap->height(), qsizetype(bitmap->rowBytes()),
                 QImage::Format_RGBA8888_Premultiplied);
    detail::StyledLayout styled =
        detail::styledLayout(style, detail::layoutText(QString::fromStdString(style.content)), style.boxSize.has_value());
    // Lines must be placed before drawing. They get the room left between the padding on both
    // sides, and the drawing origin below is moved by one padding to match.
    detail::layLines(styled, size->width - 2 * textPadding, size->height - 2 * textPadding);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(styled.color);
    styled.layout->draw(&painter, QPointF(textPadding, textPadding));
    painter.end();
    return std::move(*bitmap).intoImage();
}

TEST(TextRendering, PicturesHaveTheBytesOfPlainRgbaPainting)
{
    LayerTextStyle black = style("layers of ink\nand paper", 30);
    black.boxSize = gfx::Size{200, 200};
    LayerTextStyle coloured = black;
    coloured.red = 0.4;
    coloured.green = 0.7;
    coloured.blue = 0.2;
    LayerTextStyle runs = black;
    // Location 3 and length 6: "ers of" in the first line takes the run's colour, the rest stays
    // black.
    runs.colorRuns = std::vector<LayerTextColorRun>{{3, 6, 0.9, 0.2, 0.1}};
    LayerTextStyle point = style("point", 50);
    point.blue = 1;
    for (const LayerTextStyle& s : {black, coloured, runs, point}) {
        SCOPED_TRACE(s.content);
        const auto image = renderTextImage(s);
        ASSERT_TRUE(image);
        const gfx::ImageRef plain = plainPicture(s);
        ASSERT_EQ((*image)->height(), plain->height());
        long differing = 0;
        for (int y = 0; y < plain->height(); ++y)
            differing += std::memcmp((*image)->pixels().row(y), plain->pixels().row(y), size_t(plain->width()) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
    }
}

TEST(TextRendering, Failures)
{
    LayerTextStyle invalid = style("x");
    invalid.fontSize = 0.5;
    EXPECT_EQ(renderTextImage(invalid).error().code, TextRenderError::Code::invalid);
    // About 1,000 pixels a line of 2000-pixel text, 1,000 lines.
    std::string tall;
    // Lines of 2,400 pixels, 1.2 × 2000, make the picture about 2.4 million pixels high. 2000 is
    // still a valid size, so the error is tooLarge and not invalid.
    for (int i = 0; i < 1000; ++i) tall += "x\n";
    EXPECT_EQ(renderTextImage(style(tall, 2000)).error().code, TextRenderError::Code::tooLarge);
    std::string wide(30, 'W');
    EXPECT_EQ(renderTextImage(style(wide, 2000)).error().code, TextRenderError::Code::tooLarge);
    EXPECT_NE(TextRenderError{TextRenderError::Code::tooLarge}.message().find("-megapixel document limit."),
              std::string::npos);
}

TEST(TextRendering, MissingFontsFallBackToTheSystemFont)
{
    EXPECT_FALSE(isFontInstalled("No Such Font Anywhere"));
    const auto fallback = renderTextImage(style("Text") /* pinned */);
    LayerTextStyle missing = style("Text");
    missing.fontName = "No Such Font Anywhere";
    const auto image = renderTextImage(missing);
    ASSERT_TRUE(image && fallback);
    EXPECT_FALSE(inkBands(**image).empty());

    // A font run naming a missing font is drawn too.
    LayerTextStyle run = style("Text");
    run.fontRuns = std::vector<LayerTextFontRun>{{1, 2, "No Such Font Anywhere"}};
    EXPECT_TRUE(renderTextImage(run));
}

TEST(TextRendering, ColourRunsAndAlignment)
{
    LayerTextStyle s = style("II", 60);
    s.colorRuns = std::vector<LayerTextColorRun>{{1, 1, 1, 0, 0}};
    const auto image = renderTextImage(s);
    ASSERT_TRUE(image);
    const auto px = (*image)->pixels();
    // The strongest ink of each half: black on the left, red on the right.
    int leftRed = 0, rightRed = 0, leftAlpha = 0, rightAlpha = 0;
    const int width = int(px.width), height = int(px.height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = px.row(y) + x * 4;
            int& red = x < width / 2 ? leftRed : rightRed;
            int& alpha = x < width / 2 ? leftAlpha : rightAlpha;
            // Through the comma, red is noted together with a new alpha maximum. At alpha 255 a
            // premultiplied red equals the plain one, so the checks below read the true colour.
            if (p[3] > alpha) alpha = p[3], red = p[0];
        }
    EXPECT_EQ(leftAlpha, 255);
    EXPECT_EQ(leftRed, 0);
    EXPECT_EQ(rightAlpha, 255);
    EXPECT_EQ(rightRed, 255);

    // Right alignment puts the ends of lines of different lengths together.
    LayerTextStyle right = style("I\nIIII", 40);
    right.alignment = TextAlignment::right;
    const auto aligned = renderTextImage(right);
    ASSERT_TRUE(aligned);
    const auto bands = inkBands(**aligned);
    ASSERT_EQ(bands.size(), 2u);
    const auto rpx = (*aligned)->pixels();
    auto lastInkColumn = [&](int y) {
        for (int x = rpx.width - 1; x >= 0; --x)
            if (rpx.row(y)[x * 4 + 3] > 128) return x;
        return -1;
    };
    // Both rows lie inside a band and so hold ink, which keeps two results of -1 from passing as
    // equal ends.
    EXPECT_EQ(lastInkColumn((bands[0].first + bands[0].second) / 2),
              lastInkColumn((bands[1].first + bands[1].second) / 2));
}

} // namespace
} // namespace lv
