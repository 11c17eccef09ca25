#include "text/TextRendering.h"

#include "detail/StyledTextLayout.h"

#include "model/DocumentErrorMessages.h"
#include "text/FontFaces.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace lv {

namespace {

constexpr double pointTextLimit = 100'000;
constexpr double minPointTextSide = 16;
constexpr int64_t maxTextImageSide = 30'000;
// Where the lines below the container go: far below any picture, in order
// after the lines shown, and within the fixed-point range Qt keeps line
// positions in. (Far above, a position overflows that range and Qt's draw
// skips every line before it: the whole text vanished.)
constexpr double belowEveryPicture = 1e6;

Unexpected<TextRenderError> failure(TextRenderError::Code code) { return unexpected(TextRenderError{code}); }

bool hasGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Dots per inch of the fonts of a layout made without a paint device (the
// screen's logical resolution): point sizes are given in them so that the
// size in pixels is the style's. (A layout made over a 72-dpi device would
// spare the conversion, but Qt then drops the letter spacing.)
double layoutDotsPerInch()
{
    static const double dpi = [] {
        QFont probe;
        probe.setPixelSize(1000);
        const double points = QFontInfo(probe).pointSizeF();
        return points > 0 ? 72.0 * 1000.0 / points : 96.0;
    }();
    return dpi;
}

// A face by its PostScript name, else a family by its name, else the system font.
QFont namedFont(const std::string& name)
{
    if (const auto face = fontFaceNamed(name)) {
        QFont font(QString::fromStdString(face->family));
        font.setStyleName(QString::fromStdString(face->style));
        return font;
    }
    if (!name.empty() && QFontDatabase::hasFamily(QString::fromStdString(name))) return QFont(QString::fromStdString(name));
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

QFont styledFont(const std::string& name, const LayerTextStyle& style)
{
    QFont font = namedFont(name);
    font.setPointSizeF(style.fontSize * 72.0 / layoutDotsPerInch());
    // Unhinted outlines and fractional advances: the size of the text does
    // not depend on the screen, and the picture matches its measurement.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
    font.setKerning(true);
    return font;
}

QColor sRGB(double red, double green, double blue) { return QColor::fromRgbF(float(red), float(green), float(blue)); }

bool runFits(int64_t location, int64_t length, qsizetype textLength)
{
    return length >= 1 && location >= 0 && location + length <= int64_t(textLength);
}

// Whether every colour of the text is black. Black has neither red nor blue,
// so the picture's RGBA memory may be painted as Qt's native ARGB32 (bytes
// B, G, R, A here), which Qt blends glyphs into directly; RGBA8888 converts
// every glyph span there and back. For black the two give the same bytes;
// for other colours their rounding differs, and those keep RGBA8888.
bool allBlack(const LayerTextStyle& style)
{
    const auto black = [](double red, double green, double blue) { return red == 0 && green == 0 && blue == 0; };
    if (!black(style.red, style.green, style.blue)) return false;
    if (style.colorRuns)
        for (const LayerTextColorRun& run : *style.colorRuns)
            if (!black(run.red, run.green, run.blue)) return false;
    return true;
}

static_assert(std::endian::native == std::endian::little, "ARGB32 keeps alpha in the fourth byte only on little-endian machines");
std::optional<QImage> imageOver(uint8_t* pixels, int width, int height, size_t rowBytes, bool black)
{
    QImage image(pixels, width, height, qsizetype(rowBytes),
                 black ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::nullopt;
    return image;
}

} // namespace

namespace detail {

QString layoutText(const QString& content)
{
    QString text = content;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' && i > 0 && text[i - 1].unicode() == u'\r') text[i] = QChar(0x200B);
        else if (c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2029)
            text[i] = QChar::LineSeparator;
    }
    return text;
}


StyledLayout styledLayout(const LayerTextStyle& style, const QString& text, bool wraps)
{
    StyledLayout result;
    result.layout = std::make_unique<QTextLayout>(text, styledFont(style.fontName, style));
    result.color = sRGB(style.red, style.green, style.blue);
    result.lineHeight = textLineHeight(style);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    switch (style.alignment) {
    case TextAlignment::left: option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case TextAlignment::center: option.setAlignment(Qt::AlignHCenter); break;
    case TextAlignment::right: option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    }
    result.layout->setTextOption(option);

    QList<QTextLayout::FormatRange> formats;
    if (style.fontRuns)
        for (const LayerTextFontRun& run : *style.fontRuns) {
            if (!runFits(run.location, run.length, text.size())) continue;
            QTextLayout::FormatRange range;
            range.start = int(run.location);
            range.length = int(run.length);
            range.format.setFont(styledFont(run.fontName, style));
            formats.append(range);
        }
    if (style.colorRuns)
        for (const LayerTextColorRun& run : *style.colorRuns) {
            if (!runFits(run.location, run.length, text.size())) continue;
            QTextLayout::FormatRange range;
            range.start = int(run.location);
            range.length = int(run.length);
            range.format.setForeground(sRGB(run.red, run.green, run.blue));
            formats.append(range);
        }
    result.layout->setFormats(formats);
    return result;
}

int layLines(StyledLayout& styled, double width, double maxHeight)
{
    QTextLayout& layout = *styled.layout;
    const double lineHeight = styled.lineHeight;
    int count = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const double top = count * lineHeight;
        if (top + lineHeight > maxHeight) {
            // Out of the container: no glyph of it is drawn.
            line.setPosition(QPointF(0, belowEveryPicture));
            continue;
        }
        line.setPosition(QPointF(0, top + lineHeight - line.descent() - line.ascent()));
        ++count;
    }
    layout.endLayout();
    return count;
}

} // namespace detail

using detail::layLines;
using detail::layoutText;
using detail::styledLayout;
using detail::StyledLayout;

std::string TextRenderError::message() const
{
    switch (code) {
    case Code::invalid: return invalidProjectMessage();
    case Code::tooLarge: return tooLargeProjectMessage();
    case Code::render: break;
    }
    return gfx::renderFailedMessage;
}

double textLineHeight(const LayerTextStyle& style) { return style.leading > 0 ? style.leading : 1.2 * style.fontSize; }

bool isFontInstalled(const std::string& fontName)
{
    if (fontName.empty()) return false;
    if (fontFaceNamed(fontName)) return true;
    return hasGuiApplication() && QFontDatabase::hasFamily(QString::fromStdString(fontName));
}

Expected<TextExtent, TextRenderError> measureText(const LayerTextStyle& style)
{
    if (!hasGuiApplication()) return failure(TextRenderError::Code::render);
    StyledLayout styled = styledLayout(style, layoutText(QString::fromStdString(style.content)), false);
    const int lines = layLines(styled, pointTextLimit, pointTextLimit);
    double width = 0;
    for (int i = 0; i < styled.layout->lineCount(); ++i)
        width = std::max(width, double(styled.layout->lineAt(i).naturalTextWidth()));
    return TextExtent{width, lines * styled.lineHeight};
}

Expected<gfx::Size, TextRenderError> textPictureSize(const LayerTextStyle& style)
{
    if (style.boxSize) return gfx::Size{std::ceil(style.boxSize->width), std::ceil(style.boxSize->height)};
    const TextExtent extent = LV_TRY(measureText(style));
    const double lineHeight = textLineHeight(style);
    return gfx::Size{std::max(minPointTextSide, std::ceil(extent.width + 2 * textPadding + 0.1 * style.fontSize)),
                     std::max(minPointTextSide, std::ceil(std::max(extent.height, std::ceil(lineHeight)) + 2 * textPadding))};
}

namespace {

// The picture's size, checked against the limits before anything is allocated.
Expected<gfx::Size, TextRenderError> checkedPictureSize(const LayerTextStyle& style, int64_t maxPixels)
{
    if (!style.isValid()) return failure(TextRenderError::Code::invalid);
    if (!hasGuiApplication()) return failure(TextRenderError::Code::render);

    const gfx::Size size = LV_TRY(textPictureSize(style));
    const double width = size.width, height = size.height;
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 ||
        width > double(maxTextImageSide) || height > double(maxTextImageSide) ||
        width * height > double(std::min(maxPixels, maxTextImagePixels)))
        return failure(TextRenderError::Code::tooLarge);
    return size;
}

// The container the lines are laid in: the picture less the padding.
QSizeF containerOf(int width, int height)
{
    return {std::max(width - 2 * textPadding, 1.0), std::max(height - 2 * textPadding, 1.0)};
}

void beginPainting(QPainter& painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
}

// Lays the whole text out at once and paints it into cleared pixels.
bool paintWholeText(const LayerTextStyle& style, uint8_t* pixels, int width, int height, size_t rowBytes)
{
    auto image = imageOver(pixels, width, height, rowBytes, allBlack(style));
    if (!image) return false;
    StyledLayout styled = styledLayout(style, layoutText(QString::fromStdString(style.content)), style.boxSize.has_value());
    const QSizeF container = containerOf(width, height);
    layLines(styled, container.width(), container.height());
    QPainter painter(&*image);
    beginPainting(painter);
    painter.setPen(styled.color);
    styled.layout->draw(&painter, QPointF(textPadding, textPadding));
    return true;
}

} // namespace

Expected<gfx::ImageRef, TextRenderError> renderTextImage(const LayerTextStyle& style, int64_t maxPixels)
{
    const gfx::Size size = LV_TRY(checkedPictureSize(style, maxPixels));
    auto bitmap = gfx::Bitmap::make(int64_t(size.width), int64_t(size.height), gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap || !paintWholeText(style, bitmap->data(), bitmap->width(), bitmap->height(), bitmap->rowBytes()))
        return failure(TextRenderError::Code::render);
    return std::move(*bitmap).intoImage();
}

namespace {

// One paragraph of the text (the units between two line separators, neither
// of them included: a trailing separator would make Qt add an empty line)
// with the runs over it, its lines broken but not yet placed.
struct Paragraph {
    QString text;
    std::vector<LayerTextFontRun> fontRuns; // from the paragraph's start
    std::vector<LayerTextColorRun> colorRuns;
    // The descent of the font of the separator after the paragraph: laid out
    // with the whole text, the separator sits at the end of the paragraph's
    // last line and its font counts towards that line's descent.
    std::optional<double> separatorDescent;
    StyledLayout styled;

    bool sameAs(const Paragraph& other) const
    {
        return text == other.text && fontRuns == other.fontRuns && colorRuns == other.colorRuns &&
               separatorDescent == other.separatorDescent;
    }
};

// What every paragraph's layout depends on besides its own text and runs.
struct ParagraphSetting {
    std::string fontName;
    double fontSize = 0, red = 0, green = 0, blue = 0, tracking = 0, leading = 0;
    TextAlignment alignment = TextAlignment::left;
    bool wraps = false;
    double width = 0;
    bool rightToLeft = false;
    friend bool operator==(const ParagraphSetting&, const ParagraphSetting&) = default;
};

// The part of a run that lies in [start, end), from start; none when it misses.
template <typename Run>
void clipRun(const Run& run, int64_t start, int64_t end, std::vector<Run>& into)
{
    const int64_t from = std::max(run.location, start), to = std::min(run.location + run.length, end);
    if (from >= to) return;
    Run clipped = run;
    clipped.location = from - start;
    clipped.length = to - from;
    into.push_back(std::move(clipped));
}

} // namespace

struct TextPictureRenderer::State {
    // Pixel memory of earlier pictures; one is painted over again once the
    // renderer holds the only reference to it (its pictures are gone).
    std::vector<std::shared_ptr<gfx::PixelStorage>> memory;
    // The paragraphs of the picture before, laid out; a paragraph whose text,
    // runs and setting are unchanged keeps its lines and is only moved.
    std::optional<ParagraphSetting> setting;
    std::vector<Paragraph> paragraphs;

    std::shared_ptr<gfx::PixelStorage> freeMemory(size_t bytes);
    void layOut(const LayerTextStyle& style, QSizeF container);
    bool paint(uint8_t* pixels, int width, int height, size_t rowBytes, bool black);
};

void TextPictureRenderer::State::layOut(const LayerTextStyle& style, QSizeF container)
{
    const QString whole = layoutText(QString::fromStdString(style.content));
    // Each paragraph keeps the whole text's base direction, which Qt takes
    // from the first strong character of the text.
    const ParagraphSetting now{style.fontName,  style.fontSize, style.red,
                               style.green,     style.blue,     style.tracking,
                               style.leading,   style.alignment, style.boxSize.has_value(),
                               container.width(), whole.isRightToLeft()};
    if (setting != now) paragraphs.clear();
    setting = now;

    // The runs the whole text would take (a run beyond it is left out),
    // split over the paragraphs.
    const auto fits = [&](const auto& run) { return runFits(run.location, run.length, whole.size()); };
    std::vector<Paragraph> next;
    for (qsizetype start = 0;;) {
        qsizetype end = whole.indexOf(QChar::LineSeparator, start);
        const bool last = end < 0;
        if (last) end = whole.size();
        Paragraph paragraph;
        paragraph.text = whole.mid(start, end - start);
        if (style.fontRuns)
            for (const LayerTextFontRun& run : *style.fontRuns)
                if (fits(run)) clipRun(run, start, end, paragraph.fontRuns);
        if (style.colorRuns)
            for (const LayerTextColorRun& run : *style.colorRuns)
                if (fits(run)) clipRun(run, start, end, paragraph.colorRuns);
        if (!last) {
            std::string separatorFont = style.fontName;
            if (style.fontRuns)
                for (const LayerTextFontRun& run : *style.fontRuns)
                    if (fits(run) && run.location <= end && end < run.location + run.length) separatorFont = run.fontName;
            paragraph.separatorDescent = QFontMetricsF(styledFont(separatorFont, style)).descent();
        }
        next.push_back(std::move(paragraph));
        if (last) break;
        start = end + 1;
    }

    // The paragraphs before and after the edit are kept as they were.
    size_t same = 0, sameAtEnd = 0;
    while (same < next.size() && same < paragraphs.size() && next[same].sameAs(paragraphs[same])) {
        next[same].styled = std::move(paragraphs[same].styled);
        ++same;
    }
    while (sameAtEnd < next.size() - same && sameAtEnd < paragraphs.size() - same &&
           next[next.size() - 1 - sameAtEnd].sameAs(paragraphs[paragraphs.size() - 1 - sameAtEnd])) {
        next[next.size() - 1 - sameAtEnd].styled = std::move(paragraphs[paragraphs.size() - 1 - sameAtEnd].styled);
        ++sameAtEnd;
    }

    LayerTextStyle base = style;
    base.content.clear();
    base.fontRuns.reset();
    base.colorRuns.reset();
    for (size_t i = same; i < next.size() - sameAtEnd; ++i) {
        Paragraph& paragraph = next[i];
        base.fontRuns = paragraph.fontRuns;
        base.colorRuns = paragraph.colorRuns;
        paragraph.styled = styledLayout(base, paragraph.text, now.wraps);
        QTextOption option = paragraph.styled.layout->textOption();
        option.setTextDirection(now.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        paragraph.styled.layout->setTextOption(option);
        QTextLayout& layout = *paragraph.styled.layout;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(container.width());
        layout.endLayout();
    }
    paragraphs = std::move(next);

    // Every line exactly the line height high, as layLines places them.
    int placed = 0;
    for (Paragraph& paragraph : paragraphs) {
        QTextLayout& layout = *paragraph.styled.layout;
        const double lineHeight = paragraph.styled.lineHeight;
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine line = layout.lineAt(i);
            const double top = placed * lineHeight;
            if (top + lineHeight > container.height()) {
                line.setPosition(QPointF(0, belowEveryPicture));
                continue;
            }
            double descent = line.descent();
            if (i == layout.lineCount() - 1 && paragraph.separatorDescent)
                descent = std::max(descent, *paragraph.separatorDescent);
            line.setPosition(QPointF(0, top + lineHeight - descent - line.ascent()));
            ++placed;
        }
    }
}

bool TextPictureRenderer::State::paint(uint8_t* pixels, int width, int height, size_t rowBytes, bool black)
{
    auto image = imageOver(pixels, width, height, rowBytes, black);
    if (!image) return false;
    QPainter painter(&*image);
    beginPainting(painter);
    for (const Paragraph& paragraph : paragraphs) {
        const QTextLayout& layout = *paragraph.styled.layout;
        // Paragraphs wholly below the container have nothing to draw.
        if (layout.lineCount() == 0 || layout.lineAt(0).position().y() >= belowEveryPicture) break;
        painter.setPen(paragraph.styled.color);
        layout.draw(&painter, QPointF(textPadding, textPadding));
    }
    return true;
}

// A few pictures may still be held while the next is made (the one shown, the
// one a frame is drawing); memory beyond that is left to its holders.
constexpr size_t keptPictureMemory = 3;

std::shared_ptr<gfx::PixelStorage> TextPictureRenderer::State::freeMemory(size_t bytes)
{
    for (auto it = memory.begin(); it != memory.end(); ++it) {
        if ((*it)->size() != bytes || it->use_count() != 1) continue;
        // The last holder let go on whatever thread: what it read of the
        // pixels happens before they are painted over.
        std::atomic_thread_fence(std::memory_order_acquire);
        std::memset((*it)->data(), 0, bytes);
        return *it;
    }
    auto fresh = gfx::PixelStorage::allocate(bytes);
    if (!fresh) return nullptr;
    // Memory of another size, or the oldest still held, is no longer kept.
    std::erase_if(memory, [&](const auto& kept) { return kept->size() != bytes; });
    if (memory.size() >= keptPictureMemory) memory.erase(memory.begin());
    memory.push_back(*fresh);
    return *fresh;
}

TextPictureRenderer::TextPictureRenderer() : state_(std::make_unique<State>()) {}
TextPictureRenderer::~TextPictureRenderer() = default;

Expected<gfx::ImageRef, TextRenderError> TextPictureRenderer::render(const LayerTextStyle& style, int64_t maxPixels)
{
    const gfx::Size size = LV_TRY(checkedPictureSize(style, maxPixels));
    const int width = int(size.width), height = int(size.height);
    const auto bytes = gfx::checkedImageBytes(width, height, gfx::PixelFormat::rgba8Premultiplied);
    if (!bytes) return failure(TextRenderError::Code::render);
    std::shared_ptr<gfx::PixelStorage> memory = state_->freeMemory(*bytes);
    const size_t rowBytes = size_t(width) * 4;
    if (!memory) return failure(TextRenderError::Code::render);
    state_->layOut(style, containerOf(width, height));
    if (!state_->paint(memory->data(), width, height, rowBytes, allBlack(style))) return failure(TextRenderError::Code::render);
    auto image = gfx::Image::make(width, height, gfx::PixelFormat::rgba8Premultiplied, std::move(memory), rowBytes);
    if (!image) return failure(TextRenderError::Code::render);
    return *image;
}

Expected<double, TextRenderError> textBaselineOffset(const LayerTextStyle& style, int width, int height)
{
    if (!hasGuiApplication()) return failure(TextRenderError::Code::render);
    const QString text = style.content.empty() ? QStringLiteral(" ") : layoutText(QString::fromStdString(style.content));
    StyledLayout styled = styledLayout(style, text, style.boxSize.has_value());
    const int lines = layLines(styled, std::max(width - 2 * textPadding, 1.0), std::max(height - 2 * textPadding, 1.0));
    if (lines == 0) return style.fontSize * 0.8 + textPadding;
    const QTextLine first = styled.layout->lineAt(0);
    return first.position().y() + first.ascent() + textPadding;
}

} // namespace lv
