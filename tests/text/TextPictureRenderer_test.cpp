// The renderer used while typing gives, after every edit, the bytes of a
// picture laid out and painted from nothing (renderTextImage).
#include "text/TextRendering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lv {
namespace {

LayerTextStyle box(std::string content, double width = 260, double height = 420)
{
    LayerTextStyle s;
    s.content = std::move(content);
    s.fontName = "DejaVu Sans";
    s.fontSize = 24;
    s.boxSize = gfx::Size{width, height};
    return s;
}

LayerTextStyle withContent(LayerTextStyle s, std::string content)
{
    s.content = std::move(content);
    return s;
}

// The number of bytes that differ (or -1 when the sizes differ).
long differingBytes(const gfx::Image& a, const gfx::Image& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return -1;
    const auto pa = a.pixels(), pb = b.pixels();
    long count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (size_t x = 0; x < size_t(a.width()) * 4; ++x) count += pa.row(y)[x] != pb.row(y)[x];
    return count;
}

struct Typing {
    const char* name;
    std::vector<LayerTextStyle> steps; // rendered one after another by one renderer
};

std::vector<Typing> typings()
{
    const std::string first = "A first paragraph long enough to wrap.";
    LayerTextStyle runs = box(first + "\nMiddle words\r\nlast one");
    // A font run over the end of the first line and the break after it, a
    // colour run from inside the first paragraph into the last.
    runs.fontRuns = std::vector<LayerTextFontRun>{{30, 12, "DejaVu Serif"}, {45, 3, "DejaVu Sans Mono"}};
    runs.colorRuns = std::vector<LayerTextColorRun>{{5, 50, 0.9, 0.2, 0.1}, {58, 2, 0.1, 0.3, 0.8}};
    LayerTextStyle runsTyped = runs;
    runsTyped.content = first + "\nMiddle words typed in\r\nlast one";
    for (auto& run : *runsTyped.colorRuns) run.location += run.location > 45 ? 9 : 0;
    // Over the break alone, in a face of another descent (C059, fonts-urw-base35): laid
    // out with the whole text, the break's face counts towards its line's descent.
    LayerTextStyle runOverBreak = box("short\nnext line");
    runOverBreak.fontRuns = std::vector<LayerTextFontRun>{{5, 1, "C059"}};

    LayerTextStyle rtl = box("שלום עולם, זה טקסט ארוך\nمرحبا بالعالم\n123 abc\nend");
    rtl.alignment = TextAlignment::right;
    LayerTextStyle centred = box("centred\n\nwords that wrap in the middle", 200, 300);
    centred.alignment = TextAlignment::center;
    centred.tracking = 3;
    centred.leading = 31;
    centred.red = 0.4;
    LayerTextStyle point = box("point\ntext");
    point.boxSize.reset();

    return {
        {"middle paragraph grows, shrinks and splits",
         {box("First paragraph of words.\nMiddle\nLast one here"),
          box("First paragraph of words.\nMiddle paragraph that now wraps\nLast one here"),
          box("First paragraph of words.\nMiddle paragraph that now wraps over three lines\nLast one here"),
          box("First paragraph of words.\nMiddle\nLast one here"),
          box("First paragraph of words.\nMid\ndle\nLast one here"),
          box("First paragraph of words.\nMiddle\nLast one here")}},
        {"runs split by paragraph", {runs, runsTyped, runs}},
        {"a font run over a line break", {runOverBreak, withContent(runOverBreak, "shorter\nnext line")}},
        {"right to left", {rtl, withContent(rtl, "שלום עולם, זה טקסט ארוך\nمرحبا بالعالم 42\n123 abc\nend")}},
        {"left to right with right-to-left paragraphs",
         {box("abc\nمرحبا\n12 ab"), box("abc\nمرحبا (x)\n12 ab"), box("abc\nمرحبا (x)\n12 ab.")}},
        {"carriage return line feed",
         {box("one\r\ntwo\r\n\r\nthree"), box("one\r\ntwo more\r\n\r\nthree"), box("one\r\ntwo more\r\nthree")}},
        {"empty paragraphs", {box("\n\nabc\n\n"), box("\n\nabcd\n\n"), box("\n\n\n\n"), box("")}},
        {"lines pushed out of the box",
         {box("one\ntwo\nthree", 260, 100), box("one that wraps\ntwo\nthree", 260, 100),
          box("one\ntwo\nthree", 260, 100)}},
        {"centred, tracked and led", {centred, withContent(centred, "centred\nx\nwords that wrap in the middle")}},
        {"point text", {point, withContent(point, "point\ntexts")}},
        {"style changes", {box("a\nb"), [] {
                               LayerTextStyle s = box("a\nb", 300);
                               s.fontSize = 30;
                               return s;
                           }()}},
    };
}

TEST(TextPictureRenderer, EveryEditGivesTheBytesOfAFreshPicture)
{
    ASSERT_TRUE(isFontInstalled("C059")) << "fonts-urw-base35 is needed";
    for (const Typing& typing : typings()) {
        TextPictureRenderer renderer;
        gfx::ImageRef previous, previousFresh;
        for (size_t i = 0; i < typing.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << typing.name << ", step " << i);
            const auto fresh = renderTextImage(typing.steps[i]);
            const auto typed = renderer.render(typing.steps[i]);
            ASSERT_TRUE(fresh && typed);
            EXPECT_EQ(differingBytes(**fresh, **typed), 0);
            // The picture before, still held (as the canvas holds the one it
            // shows), is not painted over.
            if (previous) {
                EXPECT_EQ(differingBytes(*previousFresh, *previous), 0);
            }
            previous = *typed;
            previousFresh = *fresh;
        }
    }
}

TEST(TextPictureRenderer, RefusesWhatRenderTextImageRefuses)
{
    TextPictureRenderer renderer;
    LayerTextStyle invalid = box("x");
    invalid.fontSize = 0;
    EXPECT_EQ(renderer.render(invalid).error().code, TextRenderError::Code::invalid);
    EXPECT_EQ(renderer.render(box("x", 2000, 2000), 1000).error().code, TextRenderError::Code::tooLarge);
}

} // namespace
} // namespace lv
