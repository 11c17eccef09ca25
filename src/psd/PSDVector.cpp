#include "psd/PSDVector.h"

#include "detail/PSDCursor.h"
#include "platform/gfx/Context.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace lv::psd {

namespace {

constexpr double maxShapeSide = 30000;
constexpr double maxShapePixels = 200'000'000;
// Most straight edges the drawing of one outline may take; a file asking for
// more gives no picture rather than a long wait.
constexpr uint64_t maxShapeEdges = 4'000'000;

struct ShapePaint {
    std::optional<gfx::Color> fill;
    std::optional<gfx::Color> stroke;
    double lineWidth = 1;
};

// The outline, moved by -origin, filled and then stroked (non-zero winding,
// antialiased; mitre joins up to 10 line widths, butt caps) into a transparent
// width × height picture. Nothing when the outline takes too many edges or
// the picture cannot be made.
std::optional<gfx::ImageRef> drawShape(const gfx::Path& path, gfx::Point origin, int64_t width, int64_t height,
                                       const ShapePaint& paint)
{
    const auto move = gfx::AffineTransform::translation(-origin.x, -origin.y);
    const uint64_t edges = gfx::pathEdgeCount(path, move);
    // A stroke draws every piece of the outline as a body and a join of four
    // edges each.
    if (paint.fill && edges > maxShapeEdges) return std::nullopt;
    if (paint.stroke && edges > maxShapeEdges / 8) return std::nullopt;
    auto context = gfx::Context::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return std::nullopt;
    context->setShouldAntialias(true);
    context->concat(move);
    if (paint.fill) {
        context->setFillColor(*paint.fill);
        context->fillPath(path, gfx::FillRule::nonZero);
    }
    if (paint.stroke) {
        context->setStrokeColor(*paint.stroke);
        context->setLineWidth(paint.lineWidth);
        context->setLineJoin(gfx::LineJoin::miter);
        context->setMiterLimit(10);
        context->setLineCap(gfx::LineCap::butt);
        context->strokePath(path);
    }
    return std::move(*context).intoImage();
}

std::optional<size_t> findKey(PSDBytes block, std::string_view key, size_t from = 0)
{
    if (from > block.size()) return std::nullopt;
    auto it = std::search(block.begin() + from, block.end(), key.begin(), key.end(),
                          [](uint8_t a, char b) { return a == uint8_t(b); });
    if (it == block.end()) return std::nullopt;
    return size_t(it - block.begin());
}

bool hasTag(PSDBytes block, size_t at, const char* tag, size_t need)
{
    return at <= block.size() && block.size() - at >= need && std::memcmp(block.data() + at, tag, 4) == 0;
}

std::optional<double> readDouble(PSDBytes block, size_t offset)
{
    if (offset > block.size() || block.size() - offset < 8) return std::nullopt;
    return std::bit_cast<double>(loadU64(block.data() + offset));
}

std::optional<bool> boolValue(PSDBytes block, std::string_view key)
{
    auto k = findKey(block, key);
    if (!k) return std::nullopt;
    const size_t at = *k + key.size();
    if (!hasTag(block, at, "bool", 5)) return std::nullopt;
    return block[at + 4] != 0;
}

std::optional<double> doubleValue(PSDBytes block, std::string_view key)
{
    auto k = findKey(block, key);
    if (!k) return std::nullopt;
    const size_t at = *k + key.size();
    if (!hasTag(block, at, "doub", 12)) return std::nullopt;
    return readDouble(block, at + 4);
}

std::optional<int32_t> longValue(PSDBytes block, std::string_view key)
{
    auto k = findKey(block, key);
    if (!k) return std::nullopt;
    const size_t at = *k + key.size();
    if (!hasTag(block, at, "long", 8)) return std::nullopt;
    return int32_t(loadU32(block.data() + at + 4));
}

std::optional<double> unitFloatValue(PSDBytes block, std::string_view key, size_t from)
{
    auto k = findKey(block, key, from);
    if (!k) return std::nullopt;
    auto u = findKey(block, "UntF", *k);
    if (!u || block.size() - *u < 16) return std::nullopt;
    return readDouble(block, *u + 8);
}

std::optional<gfx::Color> colorValue(PSDBytes block)
{
    auto r = doubleValue(block, "Rd  "), g = doubleValue(block, "Grn "), b = doubleValue(block, "Bl  ");
    if (!r || !g || !b) return std::nullopt;
    auto normal = [](double v) {
        if (std::isnan(v)) return 0.0;
        return v > 1 ? std::min(v, 255.0) / 255.0 : std::clamp(v, 0.0, 1.0);
    };
    return gfx::Color{normal(*r), normal(*g), normal(*b), 1};
}

std::optional<PSDBytes> vectorMask(const PSDBlocks& blocks)
{
    auto m = blocks.find("vmsk");
    return m ? m : blocks.find("vsms");
}

struct Knot {
    gfx::Point before, anchor, after;
};

Knot readKnot(const uint8_t* data, double cw, double ch)
{
    auto fixed = [&](int i) { return double(int32_t(loadU32(data + 4 * i))) / 16777216.0; };
    return {{fixed(1) * cw, fixed(0) * ch}, {fixed(3) * cw, fixed(2) * ch}, {fixed(5) * cw, fixed(4) * ch}};
}

// Walks the path records: onLength(closed, count) and onKnot(knot) for each
// counted knot. Stops (returning false) beyond maxVectorKnots.
template <class OnLength, class OnKnot>
bool walkRecords(PSDBytes mask, double cw, double ch, OnLength onLength, OnKnot onKnot)
{
    int64_t remaining = 0;
    size_t knots = 0;
    for (size_t at = 8; at + 26 <= mask.size(); at += 26) {
        const uint16_t selector = loadU16(mask.data() + at);
        const uint8_t* data = mask.data() + at + 2;
        if (selector == 0 || selector == 3) {
            remaining = int16_t(loadU16(data));
            onLength(selector == 0, remaining);
        } else if (selector == 1 || selector == 2 || selector == 4 || selector == 5) {
            if (remaining <= 0) continue;
            if (++knots > maxVectorKnots) return false;
            onKnot(readKnot(data, cw, ch));
            --remaining;
        }
    }
    return true;
}

// Size of a shape image of width × height pixels under the budget.
Expected<std::optional<std::pair<int, int>>, PSDError> rasterSize(int64_t budget, double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height)) return std::optional<std::pair<int, int>>();
    const double allowed = std::clamp(double(budget), 0.0, maxShapePixels);
    if (std::fabs(width) > maxShapeSide || std::fabs(height) > maxShapeSide || width * height > allowed)
        return unexpected(PSDError::tooLarge(0));
    const int64_t w = std::max<int64_t>(1, int64_t(width)), h = std::max<int64_t>(1, int64_t(height));
    if (double(w) * double(h) > allowed) return unexpected(PSDError::tooLarge(0));
    return std::optional<std::pair<int, int>>(std::pair<int, int>(int(w), int(h)));
}

// Whole-pixel rectangle around r, nothing when it lies beyond any canvas.
std::optional<gfx::Rect> wholePixels(const gfx::Rect& r)
{
    const gfx::Rect i = r.standardized().integral();
    if (!std::isfinite(i.origin.x) || !std::isfinite(i.origin.y)) return std::nullopt;
    return i;
}

} // namespace

gfx::Path makeShapePath(ShapeKind kind, const gfx::Rect& rect, double cornerRadius)
{
    constexpr double k = 0.5522847498307936; // cubic approximation of a quarter circle
    const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    gfx::Path p;
    if (kind == ShapeKind::ellipse) {
        const double cx = rect.midX(), cy = rect.midY(), rx = rect.width() / 2, ry = rect.height() / 2;
        p.moveTo({x1, cy});
        p.curveTo({x1, cy + ry * k}, {cx + rx * k, y1}, {cx, y1});
        p.curveTo({cx - rx * k, y1}, {x0, cy + ry * k}, {x0, cy});
        p.curveTo({x0, cy - ry * k}, {cx - rx * k, y0}, {cx, y0});
        p.curveTo({cx + rx * k, y0}, {x1, cy - ry * k}, {x1, cy});
        p.closeSubpath();
        return p;
    }
    double r = std::isnan(cornerRadius) || cornerRadius < 0 ? 0 : cornerRadius;
    r = std::min({r, rect.width() / 2, rect.height() / 2});
    if (!(r > 0)) {
        p.addRect(rect);
        return p;
    }
    const double c = r * (1 - k);
    p.moveTo({x0 + r, y0});
    p.lineTo({x1 - r, y0});
    p.curveTo({x1 - c, y0}, {x1, y0 + c}, {x1, y0 + r});
    p.lineTo({x1, y1 - r});
    p.curveTo({x1, y1 - c}, {x1 - c, y1}, {x1 - r, y1});
    p.lineTo({x0 + r, y1});
    p.curveTo({x0 + c, y1}, {x0, y1 - c}, {x0, y1 - r});
    p.lineTo({x0, y0 + r});
    p.curveTo({x0, y0 + c}, {x0 + c, y0}, {x0 + r, y0});
    p.closeSubpath();
    return p;
}

std::optional<gfx::Path> makeVectorPath(PSDBytes mask, double cw, double ch)
{
    if (mask.size() < 8 || !(cw > 0) || !(ch > 0)) return std::nullopt;
    gfx::Path path;
    bool closed = true;
    std::vector<Knot> knots;
    auto endSubpath = [&] {
        if (closed && !knots.empty()) {
            path.curveTo(knots.back().after, knots.front().before, knots.front().anchor);
            path.closeSubpath();
        }
    };
    const bool ok = walkRecords(
        mask, cw, ch,
        [&](bool isClosed, int64_t) {
            endSubpath();
            closed = isClosed;
            knots.clear();
        },
        [&](const Knot& k) {
            if (knots.empty()) path.moveTo(k.anchor);
            else path.curveTo(knots.back().after, k.before, k.anchor);
            knots.push_back(k);
        });
    if (!ok) return std::nullopt;
    endSubpath();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<PSDOriginShape> originShape(std::optional<PSDBytes> vogk)
{
    if (!vogk) return std::nullopt;
    const auto type = longValue(*vogk, "keyOriginType");
    if (!type || (*type != 1 && *type != 2 && *type != 5)) return std::nullopt;
    const size_t boxAt = findKey(*vogk, "keyOriginShapeBBox").value_or(0);
    auto left = unitFloatValue(*vogk, "Left", boxAt), top = unitFloatValue(*vogk, "Top ", boxAt),
         right = unitFloatValue(*vogk, "Rght", boxAt), bottom = unitFloatValue(*vogk, "Btom", boxAt);
    if (!left || !top || !right || !bottom) return std::nullopt;
    const double w = *right - *left, h = *bottom - *top;
    if (!std::isfinite(*left) || !std::isfinite(*top) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    if (std::fabs(w) < 1 || std::fabs(h) < 1) return std::nullopt;
    PSDOriginShape shape{*type == 5 ? ShapeKind::ellipse : ShapeKind::rectangle, gfx::Rect(*left, *top, w, h), 0};
    if (shape.kind == ShapeKind::ellipse) return shape;
    if (auto radiiAt = findKey(*vogk, "keyOriginRRectRadii")) {
        std::optional<double> radii[4] = {unitFloatValue(*vogk, "topLeft", *radiiAt),
                                          unitFloatValue(*vogk, "topRight", *radiiAt),
                                          unitFloatValue(*vogk, "bottomRight", *radiiAt),
                                          unitFloatValue(*vogk, "bottomLeft", *radiiAt)};
        if (radii[0] && radii[1] && radii[2] && radii[3]) {
            const double lo = std::min({*radii[0], *radii[1], *radii[2], *radii[3]});
            const double hi = std::max({*radii[0], *radii[1], *radii[2], *radii[3]});
            if (hi - lo > 0.5) return std::nullopt;
            shape.cornerRadius = hi;
        }
    }
    return shape;
}

std::optional<PSDOriginShape> rectangleFromPath(std::optional<PSDBytes> mask, double cw, double ch)
{
    if (!mask) return std::nullopt;
    auto path = makeVectorPath(*mask, cw, ch);
    if (!path) return std::nullopt;
    std::vector<gfx::Point> anchors;
    bool allCorners = true, severalSubpaths = false;
    auto near = [](gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y) <= 0.5; };
    walkRecords(
        *mask, cw, ch, [&](bool, int64_t) { severalSubpaths |= !anchors.empty(); },
        [&](const Knot& k) {
            if (!near(k.before, k.anchor) || !near(k.after, k.anchor)) allCorners = false;
            anchors.push_back(k.anchor);
        });
    if (severalSubpaths || !allCorners || anchors.size() != 4) return std::nullopt;
    const gfx::Rect box = path->boundingBox();
    if (box.width() < 1 || box.height() < 1) return std::nullopt;
    return PSDOriginShape{ShapeKind::rectangle, box, 0};
}

Expected<std::optional<PSDLiveShape>, PSDError> liveShape(const PSDBlocks& blocks, int64_t budget, double cw, double ch)
{
    using Result = std::optional<PSDLiveShape>;
    if (blocks.empty()) return Result();
    const auto vstk = blocks.find("vstk");
    const auto soco = blocks.find("SoCo");
    const std::optional<bool> fillFlag = vstk ? boolValue(*vstk, "fillEnabled") : std::nullopt;
    const bool fillEnabled = fillFlag ? *fillFlag : soco.has_value();
    const bool strokeEnabled = vstk ? boolValue(*vstk, "strokeEnabled").value_or(false) : false;
    if (!fillEnabled || !soco) return Result();
    const auto color = colorValue(*soco);
    if (!color) return Result();

    auto shape = originShape(blocks.find("vogk"));
    if (!shape) shape = rectangleFromPath(vectorMask(blocks), cw, ch);
    if (!shape) return Result();
    const auto bounds = wholePixels(shape->box);
    if (!bounds) return Result();
    auto size = rasterSize(budget, bounds->width(), bounds->height());
    if (!size) return unexpected(size.error());
    if (!*size) return Result();
    const auto [w, h] = **size;

    const gfx::Path outline = makeShapePath(shape->kind, gfx::Rect(0, 0, w, h), shape->cornerRadius);
    auto image = drawShape(outline, {0, 0}, w, h, ShapePaint{*color, std::nullopt, 1});
    if (!image) return unexpected(PSDError{PSDError::Code::renderFailed});

    PSDLiveShape live;
    live.style.kind = shape->kind;
    live.style.red = color->red, live.style.green = color->green, live.style.blue = color->blue;
    live.style.cornerRadius = shape->kind == ShapeKind::ellipse ? 0.0 : shape->cornerRadius;
    live.bounds = gfx::Rect(bounds->origin.x, bounds->origin.y, w, h);
    live.image = std::move(*image);
    if (strokeEnabled) live.notes.push_back(noteShapeStroke);
    return Result(std::move(live));
}

Expected<std::optional<PSDRasterShape>, PSDError> rasterShape(const PSDBlocks& blocks, int64_t budget, double cw,
                                                               double ch)
{
    using Result = std::optional<PSDRasterShape>;
    const auto mask = vectorMask(blocks);
    if (!mask) return Result();
    const auto path = makeVectorPath(*mask, cw, ch);
    if (!path) return Result();

    const auto soco = blocks.find("SoCo");
    const std::optional<gfx::Color> fillColor = soco ? colorValue(*soco) : std::nullopt;
    bool fillEnabled = fillColor.has_value(), strokeEnabled = false;
    std::optional<gfx::Color> strokeColor;
    double lineWidth = 1;
    if (const auto vstk = blocks.find("vstk")) {
        fillEnabled = boolValue(*vstk, "fillEnabled").value_or(fillColor.has_value());
        strokeEnabled = boolValue(*vstk, "strokeEnabled").value_or(false);
        strokeColor = colorValue(*vstk);
        lineWidth = unitFloatValue(*vstk, "strokeStyleLineWidth", 0).value_or(1);
    }
    const bool fill = fillEnabled && fillColor, stroke = strokeEnabled && strokeColor;
    if (!fill && !stroke) return Result();
    if (!std::isfinite(lineWidth)) return Result();
    if (stroke && (lineWidth < 0 || lineWidth > maxShapeSide)) return unexpected(PSDError::tooLarge(0));

    gfx::Rect box = path->boundingBox();
    if (stroke) {
        const double grow = std::ceil(lineWidth / 2 + 1);
        box = box.insetBy(-grow, -grow);
    }
    const auto bounds = wholePixels(box);
    if (!bounds) return Result();
    auto size = rasterSize(budget, bounds->width(), bounds->height());
    if (!size) return unexpected(size.error());
    if (!*size) return Result();
    const auto [w, h] = **size;

    ShapePaint paint;
    if (fill) paint.fill = fillColor;
    if (stroke) paint.stroke = strokeColor;
    paint.lineWidth = lineWidth;
    auto image = drawShape(*path, bounds->origin, w, h, paint);
    if (!image) return Result();
    return Result(PSDRasterShape{std::move(*image), gfx::Rect(bounds->origin.x, bounds->origin.y, w, h)});
}

} // namespace lv::psd
