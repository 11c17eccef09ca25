#pragma once
// The colours the canvas draws with, on the picture and around it. The
// widgets' colours are in ui/widgets/Theme (which points here); the canvas sits below
// the widgets and reads its own from this header.
//
// What is drawn over the picture (handles, outlines, cursors, lines being
// drawn) uses two inks, a light line under a dark one or the reverse, so it
// shows on any content.

#include <QColor>

namespace lv::canvasColors {

inline const QColor lightInk{255, 255, 255};
inline const QColor darkInk{0, 0, 0};
inline QColor lightInkAt(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
inline QColor darkInkAt(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }

inline const QColor guide = QColor::fromRgbF(0, 1, 1, 0.9);            // guide lines
inline const QColor pixelGrid = QColor::fromRgbF(0.55, 0.55, 0.55, 0.45);
inline const QColor cropShade = darkInkAt(0.6);                        // outside the crop frame
inline const QColor cropThirds = lightInkAt(0.4);
inline const QColor lineHalo = darkInkAt(0.7);                         // under a gradient line
inline const QColor outlineHalo = darkInkAt(0.8);                      // under a marquee or lasso being drawn
inline const QColor dashedCircleDark = darkInkAt(0.5);                 // a radial gradient's extent
inline const QColor dashedCircleLight = lightInkAt(0.8);
inline const QColor gradientStopWell = QColor::fromRgbF(0.75, 0.75, 0.75); // behind a stop's colour
inline const QColor sampleRingBand = QColor::fromRgbF(0.45, 0.45, 0.45);   // around the eyedropper's two colours
inline const QColor composedTextUnderline{0, 0, 0, 200};                // text an input method composes

// The rulers.
inline const QColor rulerBackground = QColor::fromRgbF(0.2, 0.2, 0.2);
inline const QColor rulerTick = QColor::fromRgbF(0.62, 0.62, 0.62);
inline const QColor rulerLabel = QColor::fromRgbF(0.78, 0.78, 0.78);
inline const QColor rulerEdge = QColor::fromRgbF(0.08, 0.08, 0.08);
inline const QColor rulerCornerMark = lightInkAt(0.28);

} // namespace lv::canvasColors
