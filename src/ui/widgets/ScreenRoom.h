#pragma once
// Floating panels and sheets fit the room of their screen (its available
// geometry): on a small screen or at a large display scale a window taller
// than the room would put its buttons out of reach. What does not fit
// scrolls inside the window; the part marked as its footer (the confirming
// and cancelling buttons) stays in view below the scrolling part.

#include <QRect>

class QWidget;

namespace lv::ui {

// The available geometry of the screen `window` is on (the primary screen
// while it has none).
QRect screenRoom(const QWidget* window);

// Marks the row of `content`'s layout that holds `footer` (the buttons, or a
// row of them) as the part that stays in view when the rest has to scroll.
void setStandingFooter(QWidget* content, QWidget* footer);
QWidget* standingFooter(const QWidget* content);

// Lets `content` become as short as `height` when its layout needs more:
// everything of the layout but the standing footer moves into a scrolling
// body above it. Once done it stays so; nothing changes while the content
// fits. Returns whether the content scrolls now.
bool scrollWhenTallerThan(QWidget* content, int height);

// The frame `frame` moved (and, when larger, cut) into `room`.
QRect fittedInto(const QRect& frame, const QRect& room);

} // namespace lv::ui
