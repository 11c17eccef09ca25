#include "text/TextLayoutView.h"

#include "detail/StyledTextLayout.h"
#include "text/TextRendering.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace lv {

struct TextLayoutView::Impl {
    detail::StyledLayout styled;
    QString text;
    int shownLines = 0;
};

TextLayoutView::TextLayoutView(const LayerTextStyle& style) : impl_(std::make_unique<Impl>())
{
    impl_->text = detail::layoutText(QString::fromStdString(style.content));
    impl_->styled = detail::styledLayout(style, impl_->text, style.boxSize.has_value());
    // The container the picture lays the text out in.
    const gfx::Size picture = textPictureSize(style).value_or(gfx::Size{2 * textPadding + 1, 2 * textPadding + 1});
    const double width = std::max(picture.width - 2 * textPadding, 1.0);
    const double height = style.boxSize ? std::max(picture.height - 2 * textPadding, 1.0) : 1e9;
    impl_->shownLines = detail::layLines(impl_->styled, width, height);
}

TextLayoutView::~TextLayoutView() = default;
TextLayoutView::TextLayoutView(TextLayoutView&&) noexcept = default;
TextLayoutView& TextLayoutView::operator=(TextLayoutView&&) noexcept = default;

int TextLayoutView::length() const { return int(impl_->text.size()); }

TextLayoutView::Caret TextLayoutView::caret(int position) const
{
    const QTextLayout& layout = *impl_->styled.layout;
    const double lineHeight = impl_->styled.lineHeight;
    position = std::clamp(position, 0, length());
    const QTextLine line = layout.lineForTextPosition(position);
    if (!line.isValid()) return {{textPadding, textPadding}, lineHeight};
    const double x = line.cursorToX(position);
    // The line box: its baseline lies the descent above the bottom.
    const double top = line.y() + line.ascent() + line.descent() - lineHeight;
    return {{x + textPadding, top + textPadding}, lineHeight};
}

int TextLayoutView::positionAt(gfx::Point point) const
{
    const QTextLayout& layout = *impl_->styled.layout;
    const double lineHeight = impl_->styled.lineHeight;
    const int lines = std::min(impl_->shownLines, layout.lineCount());
    if (lines == 0) return 0;
    const double y = point.y - textPadding;
    const int index = std::clamp(int(std::floor(y / lineHeight)), 0, lines - 1);
    const QTextLine line = layout.lineAt(index);
    return line.xToCursor(point.x - textPadding, QTextLine::CursorBetweenCharacters);
}

std::vector<gfx::Rect> TextLayoutView::selectionRects(int from, int to) const
{
    std::vector<gfx::Rect> rects;
    const QTextLayout& layout = *impl_->styled.layout;
    const double lineHeight = impl_->styled.lineHeight;
    if (from > to) std::swap(from, to);
    const int lines = std::min(impl_->shownLines, layout.lineCount());
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        const int start = std::max(from, line.textStart()), end = std::min(to, line.textStart() + line.textLength());
        if (start >= end) continue;
        const double x0 = line.cursorToX(start), x1 = line.cursorToX(end);
        const double top = i * lineHeight;
        rects.push_back(gfx::Rect(std::min(x0, x1) + textPadding, top + textPadding, std::fabs(x1 - x0), lineHeight));
    }
    return rects;
}

int TextLayoutView::nextPosition(int position, bool word) const
{
    return impl_->styled.layout->nextCursorPosition(std::clamp(position, 0, length()),
                                                    word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

int TextLayoutView::previousPosition(int position, bool word) const
{
    return impl_->styled.layout->previousCursorPosition(std::clamp(position, 0, length()),
                                                        word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

int TextLayoutView::lineStart(int position) const
{
    const QTextLine line = impl_->styled.layout->lineForTextPosition(std::clamp(position, 0, length()));
    return line.isValid() ? line.textStart() : 0;
}

int TextLayoutView::lineEnd(int position) const
{
    const QTextLine line = impl_->styled.layout->lineForTextPosition(std::clamp(position, 0, length()));
    if (!line.isValid()) return length();
    int end = line.textStart() + line.textLength();
    // Before the line break or the space that ends the line, not after it.
    if (end > line.textStart() && end < length() + 1) {
        const QChar last = impl_->text.at(end - 1);
        if (last == QChar::LineSeparator || (end < length() && last.isSpace())) --end;
    }
    return end;
}

std::optional<int> TextLayoutView::positionOnAdjacentLine(int position, double x, int direction) const
{
    const QTextLayout& layout = *impl_->styled.layout;
    const QTextLine line = layout.lineForTextPosition(std::clamp(position, 0, length()));
    if (!line.isValid()) return std::nullopt;
    const int index = line.lineNumber() + direction;
    if (index < 0 || index >= std::min(impl_->shownLines, layout.lineCount())) return std::nullopt;
    return layout.lineAt(index).xToCursor(x - textPadding, QTextLine::CursorBetweenCharacters);
}

std::pair<int, int> TextLayoutView::wordAt(int position) const
{
    position = std::clamp(position, 0, length());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, impl_->text);
    finder.setPosition(position);
    int start = finder.isAtBoundary() && finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)
                    ? position
                    : int(finder.toPreviousBoundary());
    finder.setPosition(position);
    int end = finder.toNextBoundary();
    if (start < 0) start = 0;
    if (end < 0) end = length();
    return {start, end};
}

bool TextLayoutView::overflows() const { return impl_->shownLines < impl_->styled.layout->lineCount(); }

} // namespace lv
