#pragma once
// The look of the editor in one place: the dark Fusion palette, the colours
// the views draw with and the fonts of bars, titles and the status line.
// The canvas's own colours (overlays, rulers) are in canvas/CanvasColors.h,
// since the canvas sits below the widgets.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace lv::ui {

// Fusion with a dark palette for the whole application, whatever the desktop uses.
void applyDarkTheme(QApplication& app);

namespace colors {
inline const QColor window{0x24, 0x24, 0x24};        // the editor's background (14 % white)
inline const QColor canvasArea{0x1b, 0x1b, 0x1b};    // behind the canvas
inline const QColor panel{0x2a, 0x2a, 0x2a};         // bars and panels
inline const QColor field{0x33, 0x33, 0x33};         // input boxes
inline const QColor divider{0x3c, 0x3c, 0x3c};
inline const QColor text{0xe8, 0xe8, 0xe8};          // primary
inline const QColor secondaryText{0xa3, 0xa3, 0xa3};
inline const QColor tertiaryText{0x75, 0x75, 0x75};
inline const QColor accent{0x3d, 0x8e, 0xf7};
inline const QColor warning{0xf0, 0x9a, 0x36};       // orange notes
inline const QColor error{0xff, 0x45, 0x3a};         // messages of what failed
inline const QColor onAccent{0xff, 0xff, 0xff};      // text on an accent-coloured button
inline const QColor button{0x3a, 0x3a, 0x3a};        // bordered push buttons
inline const QColor buttonHover{0x44, 0x44, 0x44};
inline const QColor buttonPressed{0x30, 0x30, 0x30};
inline const QColor buttonBorder{0x4a, 0x4a, 0x4a};
inline const QColor previewArea{0x1f, 0x1f, 0x1f};   // behind a dialog's picture
inline const QColor busyOverlay{0x3c, 0x3c, 0x3c, 200}; // the spinner's plate over a picture
inline const QColor pictureDim{0, 0, 0, 89};          // black at 35 % behind graphs and plates drawn over a picture
} // namespace colors

// A colour as a style sheet writes it: rgba(r, g, b, a).
QString styleColor(const QColor& color);

// White at the given opacity (0 to 1), as the capsules and highlights use it.
QColor whiteAlpha(double opacity);

// The system font at a size in points and a weight.
QFont uiFont(double points, QFont::Weight weight = QFont::Normal);
// 12 pt: option bars and controls; 13 pt semibold: tool titles.
QFont optionsBarFont();
QFont optionsBarTitleFont();
// 11 pt with digits of equal width: the status bar.
QFont statusFont();

} // namespace lv::ui
