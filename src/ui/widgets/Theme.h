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
inline const QColor graphPlate{0, 0, 0, 64};          // black at 25 % behind a histogram
// Marks drawn over pictures, graphs and swatches: white with a dark edge where it must show on light.
inline const QColor handle{0xff, 0xff, 0xff};          // curve points, knobs, rings, the frame of a mask shown alone
inline const QColor handleOutline{0, 0, 0};           // the dark edge around a light mark
inline const QColor swatchOutline{0, 0, 0, 128};      // the edge of a colour swatch
inline const QColor badgePlate{0, 0, 0, 191};         // a notice badge over the canvas
inline const QColor onBadge{0xff, 0xff, 0xff};        // text and symbols on a badge or a filled symbol
inline const QColor symbolHalo{0xff, 0xff, 0xff};     // the halo that keeps a dark symbol visible on any thumbnail
inline const QColor symbolOnHalo{0, 0, 0};
// The transparency checkerboard behind a colour with alpha.
inline const QColor checkerLight{0xff, 0xff, 0xff};
inline const QColor checkerDark = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.45f);
// Tones that stand for themselves: the ends and middle of a tonal ramp.
inline const QColor toneBlack{0, 0, 0};
inline const QColor toneWhite{0xff, 0xff, 0xff};
inline const QColor toneGray{0xa0, 0xa0, 0xa4};
// Channels in histograms and scopes.
inline const QColor channelRed{0xff, 0x3b, 0x30};
inline const QColor channelGreen{0x34, 0xc7, 0x59};
inline const QColor channelBlue{0x00, 0x7a, 0xff};
inline const QColor channelBlueOnDark{0x0a, 0x84, 0xff}; // the lighter blue of a histogram on its dark plate
inline const QColor channelLuminosity{0x8e, 0x8e, 0x93};
// The fixed ends of slider tracks that show what their values do.
inline const QColor trackNeutral = QColor::fromRgbF(0.55f, 0.55f, 0.56f);   // no saturation
inline const QColor trackGray = QColor::fromRgbF(0.5f, 0.5f, 0.5f);         // no saturation, on a filter's slider
inline const QColor trackCool = QColor::fromRgbF(0.22f, 0.46f, 0.95f);      // temperature
inline const QColor trackWarm = QColor::fromRgbF(0.98f, 0.82f, 0.18f);
inline const QColor trackGreen = QColor::fromRgbF(0.28f, 0.70f, 0.34f);     // tint
inline const QColor trackMagenta = QColor::fromRgbF(0.70f, 0.40f, 0.64f);
inline const QColor trackChromaLow = QColor::fromRgbF(0.62f, 0.62f, 0.64f); // chroma
inline const QColor trackChromaHigh = QColor::fromRgbF(0.86f, 0.18f, 0.20f);
} // namespace colors

// A colour as a style sheet writes it: rgba(r, g, b, a).
QString styleColor(const QColor& color);

// A row of segments (push or tool buttons side by side), or a button that
// stays pressed: plain buttons, the chosen or pressed one filled with the
// accent so it reads at a glance.
QString segmentedButtonsStyle();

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
