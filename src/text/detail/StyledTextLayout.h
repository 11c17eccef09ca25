#pragma once
// Private to the text library: the laid-out lines of a style, shared by the
// picture (TextRendering) and the inline editor's caret and hit tests
// (TextLayoutView), so that what is typed lines up with what is drawn.

#ifndef LV_INSIDE_lv_text
#error "a private header of lv_text: include it from the library's own sources only"
#endif

#include "model/LayerText.h"

#include <QColor>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace lv::detail {

// The content with every line break as a line separator (one unit each, so
// the runs' ranges stay where they are); the LF of a CR LF pair becomes a
// zero-width space at the start of the next line.
QString layoutText(const QString& content);

// The layout of a style: the base font and colour over the whole text, then
// the font runs and the colour runs over their ranges (a run beyond the text
// is left out). Lines are made by layLines.
struct StyledLayout {
    std::unique_ptr<QTextLayout> layout;
    QColor color;
    double lineHeight = 0;
};
StyledLayout styledLayout(const LayerTextStyle& style, const QString& text, bool wraps);

// Lays the lines out in a container of the given width, each exactly the
// line height high with its baseline at the bottom less its descent; lines
// below `maxHeight` are placed far out of sight. The number of lines placed.
int layLines(StyledLayout& styled, double width, double maxHeight);

} // namespace lv::detail
