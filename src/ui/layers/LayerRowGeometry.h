#pragma once
// Where the parts of a layer row lie, in points from the row's top-left
// corner: the eye, the folder chevron, the thumbnail and the mask thumbnail
// with the link badge between them, the two lines of text, one line per
// effect below the main line, and the band along the bottom edge that an
// Alt-click clips or releases. Painting and the pointer read the same rects.

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace lv::ui {

// The facts of a row its layout depends on.
struct LayerRowFacts {
    double width = 252;      // the row's width
    int depth = 0;
    bool clipped = false;    // takes its mask from another layer
    bool hasMask = false;
    bool showsLink = false;  // a mask on a layer that is neither a folder nor an adjustment layer
    QSizeF thumbnail{36, 36}; // the thumbnail's size, at most 36 × 36
    QSizeF maskThumbnail{30, 30};
    int effectRows = 0;
    bool isGroup = false;
};

enum class LayerRowPart {
    none,
    eye,
    disclosure,
    thumbnail,
    link,
    maskThumbnail,
    effectEye,
    effectRow,
    text,
};

struct LayerRowHit {
    LayerRowPart part = LayerRowPart::none;
    int effect = -1; // the effect line, for effectEye and effectRow
    friend bool operator==(const LayerRowHit&, const LayerRowHit&) = default;
};

struct LayerRowGeometry {
    QRectF eye;
    QRectF disclosure;
    QRectF thumbnailSlot;
    QRectF thumbnail;
    QRectF link;
    QRectF maskSlot;
    QRectF maskThumbnail;
    QRectF name;
    QRectF dimensions;
    double height = 52;
    LayerRowFacts facts;

    // The line of effect `index` below the main line, its eye and its title.
    QRectF effectRow(int index) const;
    QRectF effectEye(int index) const;
    QRectF effectLabel(int index) const;
    // The band along the bottom edge: a third of the row's height, at most 10
    // points; folders have none.
    std::optional<QRectF> clippingZone() const;

    // The control under a point of the row (hidden parts skipped), else the
    // effect line or the text.
    LayerRowHit hit(QPointF point) const;
};

LayerRowGeometry layerRowGeometry(const LayerRowFacts& facts);

// The thumbnail size of a canvas: its larger side `side` points, each side
// rounded (halves away from zero) and at least 1; square for sizes that are
// not finite or not above 0.
QSizeF fittedThumbnailSize(double width, double height, double side);

} // namespace lv::ui
