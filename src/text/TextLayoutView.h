#pragma once
// The text of a style laid out as its picture lays it out, for the inline
// editor: where the caret of a position stands, which position a point hits,
// the rectangles a selection covers, and the positions a character, a word or
// a line away. Positions are UTF-16 offsets into the content; coordinates are
// the picture's pixels (the box's layout units), padding included. Needs a
// QGuiApplication (fonts).

#include "model/LayerText.h"
#include "platform/gfx/Geometry.h"

#include <memory>
#include <utility>
#include <vector>

namespace lv {

class TextLayoutView {
public:
    explicit TextLayoutView(const LayerTextStyle& style);
    ~TextLayoutView();
    TextLayoutView(TextLayoutView&&) noexcept;
    TextLayoutView& operator=(TextLayoutView&&) noexcept;

    int length() const;
    // The caret before `position`: its top and its height (one line).
    struct Caret {
        gfx::Point top;
        double height = 0;
    };
    Caret caret(int position) const;
    // The position nearest to the point (lines out of the box are never hit).
    int positionAt(gfx::Point point) const;
    // Per line, the part of [from, to) it holds.
    std::vector<gfx::Rect> selectionRects(int from, int to) const;

    // One character (a grapheme cluster) or one word on, or back.
    int nextPosition(int position, bool word) const;
    int previousPosition(int position, bool word) const;
    // The ends of the line holding the position.
    int lineStart(int position) const;
    int lineEnd(int position) const;
    // The position on the line above or below nearest to x; none past the first or last line.
    std::optional<int> positionOnAdjacentLine(int position, double x, int direction) const;
    // The word around a position, for a double click.
    std::pair<int, int> wordAt(int position) const;

    // Box text whose lines do not all fit in the box.
    bool overflows() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lv
