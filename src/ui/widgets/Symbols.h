#pragma once
// The small pictures of tools, toolbar buttons and tabs, drawn here from
// paths in a 24 × 24 design box and scaled to whatever size they are shown at.

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <optional>
#include <string_view>

class QPainter;

namespace lv::ui {

enum class Symbol {
    move,
    rectangleDashed,
    circleDashed,
    lasso,
    polygonalLasso,
    wand,
    objectSelection,
    crop,
    brush,
    eraser,
    bandage,
    cloneStamp,
    drop,
    gradient,
    shapes,
    text,
    eyedropper,
    hand,
    magnifier,
    plus,
    zoomIn,
    zoomOut,
    xmark,
    chevronDown,
    layers,
    // The layers panel and its dialogs.
    eye,
    eyeSlash,
    eyeFill,
    chevronRight,
    folder,
    folderBadgePlus,
    link,
    plusSquare,
    layerMask,
    sparkles,
    trash,
    circleLeftHalf,
    circleRightHalf,
    sliders,
    curve,
    plusMinusCircle,
    palette,
    circleGrid,
    circleDotted,
    dropFill,
    wind,
    diagonalPattern,
    scales,
    plusCircleFill,
    minusCircleFill,
    handPointing,
    triangleFill,
    arrowTurnDownRight,
    rectangleBadgePlus,
    rectangleBadgeMinus,
    textAlignLeft,
    textAlignCenter,
    textAlignRight,
};

// The picture for a symbol name of the tool model ("lasso", "crop", ...).
std::optional<Symbol> symbolNamed(std::string_view name);

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);
// An icon drawn in `color` at whatever size it is shown, dimmed when disabled.
QIcon symbolIcon(Symbol symbol, const QColor& color);
// The polygonal lasso and object selection glyphs: drawn on an 18-point grid
// from the box's top-left corner, scaled by the box's width alone.
void drawSelectionToolGlyph(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);

} // namespace lv::ui
