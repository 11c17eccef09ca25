#include "ui/layers/LayerRowGeometry.h"

#include "ui/layers/LayerRows.h"

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace {

constexpr double mainLine = layerMainLineHeight;
constexpr double centreY = mainLine / 2;

QRectF centred(double cx, double cy, double w, double h) { return {cx - w / 2, cy - h / 2, w, h}; }

} // namespace

QSizeF fittedThumbnailSize(double width, double height, double side)
{
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) return {side, side};
    const double scale = side / std::max(width, height);
    return {std::max(1.0, std::round(width * scale)), std::max(1.0, std::round(height * scale))};
}

LayerRowGeometry layerRowGeometry(const LayerRowFacts& facts)
{
    LayerRowGeometry g;
    g.facts = facts;
    g.height = mainLine + layerEffectRowHeight * std::max(0, facts.effectRows);
    g.eye = centred(8 + 10, centreY, 20, 32);
    const double indent = layerRowIndent(facts.depth, facts.clipped);
    const double disclosureLeft = g.eye.right() + indent;
    g.disclosure = QRectF(disclosureLeft, centreY - 12, 16, 24);
    g.thumbnailSlot = QRectF(g.disclosure.right() - 2, 0, 36, mainLine);
    g.thumbnail = centred(g.thumbnailSlot.center().x(), centreY, facts.thumbnail.width(), facts.thumbnail.height());
    const double gap = facts.showsLink ? 13 : 5;
    g.maskSlot = QRectF(g.thumbnailSlot.right() + gap, 0, facts.hasMask ? 30 : 0, mainLine);
    g.link = centred(g.maskSlot.left() - 6.5, centreY, 9, 20);
    g.maskThumbnail =
        centred(g.maskSlot.center().x(), centreY, facts.maskThumbnail.width(), facts.maskThumbnail.height());
    const double textLeft = g.maskSlot.right() + 5;
    const double textWidth = std::max(0.0, facts.width - 8 - textLeft);
    g.name = QRectF(textLeft, 9, textWidth, 17);
    g.dimensions = QRectF(textLeft, g.name.bottom() + 3, textWidth, 14);
    return g;
}

QRectF LayerRowGeometry::effectRow(int index) const
{
    return {0, mainLine + layerEffectRowHeight * index, facts.width, double(layerEffectRowHeight)};
}

QRectF LayerRowGeometry::effectEye(int index) const
{
    const QRectF row = effectRow(index);
    const double left = layerRowIndent(facts.depth, facts.clipped) + 38;
    return {left, row.center().y() - 11, 20, 22};
}

QRectF LayerRowGeometry::effectLabel(int index) const
{
    const QRectF row = effectRow(index);
    const QRectF eyeRect = effectEye(index);
    const double left = eyeRect.right() + 8;
    return {left, row.top(), std::max(0.0, row.right() - 8 - left), row.height()};
}

std::optional<QRectF> LayerRowGeometry::clippingZone() const
{
    if (facts.isGroup) return std::nullopt;
    const double band = std::min(height / 3, 10.0);
    return QRectF(0, height - band, facts.width, band);
}

LayerRowHit LayerRowGeometry::hit(QPointF p) const
{
    if (p.y() >= mainLine) {
        const int index = int((p.y() - mainLine) / layerEffectRowHeight);
        if (index < 0 || index >= facts.effectRows) return {};
        if (effectEye(index).contains(p)) return {LayerRowPart::effectEye, index};
        return {LayerRowPart::effectRow, index};
    }
    if (eye.contains(p)) return {LayerRowPart::eye};
    if (facts.isGroup && disclosure.contains(p)) return {LayerRowPart::disclosure};
    if (thumbnail.contains(p)) return {LayerRowPart::thumbnail};
    if (facts.showsLink && link.contains(p)) return {LayerRowPart::link};
    if (facts.hasMask && maskThumbnail.contains(p)) return {LayerRowPart::maskThumbnail};
    return {LayerRowPart::text};
}

} // namespace lv::ui
