#pragma once
// Drawing the marks over the picture, in view points, straight from the
// session: the pixel grid and the text box being dragged (the lowest
// layer), then the layout grid, guides, the crop frame or gradient line or
// transform box, the marching ants, the open marquee or lasso, a Camera Raw
// upright guide being drawn and the snap lines, then the brush outline and
// the sample ring on top.

#include "canvas/CanvasController.h"
#include "guides/LayoutGrid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"

#include <QColor>
#include <QPainterPath>

#include <memory>
#include <vector>
#include <optional>

class QPainter;

namespace lv {

class EditorSession;

// The ants' outline in view points, kept while they march over an unchanged
// view. Each subpath is a polyline with the distance along it, so that a
// repaint strokes and dashes only the pieces inside the area it repaints
// (the dashes continue exactly as one stroke of the whole outline would lay
// them), and its cost follows that area instead of the outline's length.
class AntsPathCache {
public:
    void update(const std::shared_ptr<const gfx::Path>& path, const gfx::AffineTransform& toView);
    // White under black dashes of 4 on, 4 off starting `phase` points into
    // the pattern at the start of every subpath, inside `area`.
    void draw(QPainter& painter, const gfx::Rect& area, double phase) const;

private:
    struct Run {
        std::vector<gfx::Point> points; // closed runs repeat their first point at the end
        std::vector<double> distance;   // along the run to each point
        gfx::Rect bounds;
    };
    std::shared_ptr<const gfx::Path> source_;
    gfx::AffineTransform transform_;
    std::vector<Run> runs_;
};

struct OverlayPaintContext {
    const EditorSession* session = nullptr;
    CanvasController* controller = nullptr;
    gfx::Rect bounds;        // the view's bounds
    gfx::Rect dirty;         // what is being repainted
    double deviceScale = 1;  // device pixels per point of the window (fractional scales too)
    QColor accent;           // the control accent colour
    AntsPathCache* antsCache = nullptr;
};

// The lines overlay: the pixel grid from a zoom of 8 device pixels per
// document pixel, and the outline of a text box being dragged out.
void drawLinesOverlay(QPainter& painter, const OverlayPaintContext& context);
// The transform overlay, every layer in order.
void drawTransformOverlay(QPainter& painter, const OverlayPaintContext& context);
void drawBrushCursorOverlay(QPainter& painter, const BrushCursorOverlay& overlay);
void drawSampleRingOverlay(QPainter& painter, const SampleRing& ring);

// One line per document pixel boundary inside `area` (view points), one
// device pixel wide, white 0.55 at alpha 0.45.
void drawPixelGrid(QPainter& painter, const CanvasViewport& viewport, double documentWidth, double documentHeight,
                   const gfx::Rect& area, double deviceScale);

// Layout grid lines closer than this many view points are not drawn: the
// grid would be a wash of colour, and a 30,000-pixel canvas at spacing 2
// would stroke 15,000 lines per axis on every redraw.
inline constexpr double minimumGridLineSpacing = 2;

// The view positions of the layout grid's lines along one axis (document
// origin at `origin`, `extent` document pixels, `scale` points per pixel)
// between viewMin and viewMax: minor lines while they lie 4 points apart or
// more, major lines while they lie minimumGridLineSpacing apart or more.
struct GridLines {
    std::vector<double> minor;
    std::vector<double> major;
};
GridLines layoutGridLines(const LayoutGrid& grid, double scale, double origin, double extent, double viewMin,
                          double viewMax);

} // namespace lv
