// Turning pointer positions into coverage: a smooth curve through the last
// points with a lag of one point, dabs at a fixed spacing along it, and the
// not yet settled last stretch as a tail that every new point replaces.

#include "paint/engine/BrushStroke.h"

#include "detail/StrokePixels.h"
#include "kernels/paint/BrushKernels.h"
#include "platform/gfx/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv {

using detail::failRender;
using detail::failTooLarge;

namespace {

// In document pixels, on either axis and in either direction. addPoint drops a point beyond it and
// reports success.
constexpr double farthestPoint = 10'000'000;
// Curve steps of one segment; a jump of millions of pixels gets coarser steps
// rather than millions of them.
constexpr int64_t maxCurveSteps = 65'536;
// Every pixel of a dispatched tile weighs every segment of the event, so the
// continuous path takes at most this many per curve segment.
constexpr int64_t maxContinuousSegments = 1024;

double distance(gfx::Point a, gfx::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A centripetal Catmull-Rom segment from p1 to p2 (Barry and Goldman's form,
// knots spaced by the square root of the chord lengths).
struct CatmullRom {
    // The curve itself runs from p1 to p2; p0 and p3 only bend its ends.
    gfx::Point p0, p1, p2, p3;
    double t0 = 0, t1 = 0, t2 = 0, t3 = 0;

    CatmullRom(gfx::Point a, gfx::Point b, gfx::Point c, gfx::Point d) : p0(a), p1(b), p2(c), p3(d)
    {
        // The floor of 0.0001 keeps neighbouring knots apart when two points coincide, which
        // happens at both ends of a path: the first segment repeats its start as p0 and the last
        // repeats its end as p3. Without it lerp would divide by zero. A chord of 16 pixels gives
        // a knot gap of 4.
        t1 = std::max(std::sqrt(distance(p0, p1)), 0.0001);
        t2 = t1 + std::max(std::sqrt(distance(p1, p2)), 0.0001);
        t3 = t2 + std::max(std::sqrt(distance(p2, p3)), 0.0001);
    }
    // Gives a at t = u and b at t = v. It also extrapolates: at() asks for t beyond t1 on the
    // p0–p1 line and before t2 on the p2–p3 line.
    static gfx::Point lerp(gfx::Point a, gfx::Point b, double u, double v, double t)
    {
        return {((v - t) * a.x + (t - u) * b.x) / (v - u), ((v - t) * a.y + (t - u) * b.y) / (v - u)};
    }
    // Meant for t from t1 to t2. Three rounds of interpolation narrow four points to one; at t1
    // they give p1 and at t2 they give p2, so consecutive segments join.
    gfx::Point at(double t) const
    {
        const gfx::Point a1 = lerp(p0, p1, t0, t1, t), a2 = lerp(p1, p2, t1, t2, t), a3 = lerp(p2, p3, t2, t3, t);
        const gfx::Point b1 = lerp(a1, a2, t0, t2, t), b2 = lerp(a2, a3, t1, t3, t);
        return lerp(b1, b2, t1, t2, t);
    }
};

// The points of the curve from p1 to p2 that the dabs walk through: one
// every 2 document pixels of chord (at most `limit`), p2 itself last. The
// continuous path follows the same polyline, so both lay paint along one line.
template <typename Visit>
Expected<void, PaintError> forCurvePoints(const CatmullRom& curve, int64_t limit, Visit&& visit)
{
    // A chord of 9 pixels gives 5 steps. Coinciding ends still give one step, so p2 is visited in
    // every case. p1 is not visited, because the caller already stands there.
    const int64_t k = std::clamp<int64_t>(int64_t(std::ceil(distance(curve.p1, curve.p2) / 2)), 1, limit);
    // The last step hands over p2 itself rather than a computed point, so rounding cannot open a
    // gap to the next segment. The first error from visit ends the walk.
    for (int64_t i = 1; i <= k; ++i)
        LV_TRY(visit(i == k ? curve.p2 : curve.at(curve.t1 + double(i) * (curve.t2 - curve.t1) / double(k))));
    return {};
}

// The part [lo, hi] of the segment a + (b − a) × s / L, s in 0..L, that lies
// inside `box`; lo > hi when none does (Liang–Barsky).
std::pair<double, double> insideSpan(gfx::Point a, gfx::Point b, double L, const gfx::Rect& box)
{
    // L must be above zero, as the direction is divided by it. From (0, 0) to (100, 0) with a box
    // spanning x 20 to 60 and containing y 0, the x axis narrows the span to 20..60 and the y axis
    // leaves it alone.
    double lo = 0, hi = L;
    const double d[2] = {(b.x - a.x) / L, (b.y - a.y) / L};
    const double p[2] = {a.x, a.y};
    const double mins[2] = {box.minX(), box.minY()}, maxs[2] = {box.maxX(), box.maxY()};
    for (int axis = 0; axis < 2; ++axis) {
        // A segment parallel to this pair of sides never crosses them: it lies either wholly
        // outside, answered with the empty span 1..0, or between them, and then this axis sets no
        // limit.
        if (d[axis] == 0) {
            if (p[axis] < mins[axis] || p[axis] > maxs[axis]) return {1, 0};
            continue;
        }
        double s0 = (mins[axis] - p[axis]) / d[axis], s1 = (maxs[axis] - p[axis]) / d[axis];
        // Running towards smaller coordinates, the segment meets the far side first.
        if (s0 > s1) std::swap(s0, s1);
        lo = std::max(lo, s0);
        hi = std::min(hi, s1);
    }
    return {lo, hi};
}

} // namespace

// Each new point settles the stretch before the previous one and lays a fresh tail up to the
// pointer. Settled dabs stay in the tiles' coverage; the tail's are taken back at the start of the
// next call.
Expected<void, PaintError> BrushStroke::addPoint(gfx::Point p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > farthestPoint || std::fabs(p.y) > farthestPoint)
        return {};
    if (!samples_.empty() && samples_.back().x == p.x && samples_.back().y == p.y) return {};
    if (provider_) return addProviderPoint(p);

    std::set<int64_t> touched;
    // Must come before any stamping: the settled curve has to combine with the coverage as it was
    // without the tail, and the next backup has to include that curve.
    restoreTail(touched);
    samples_.push_back(p);
    // Four points are all one curve segment needs: one before, its two ends and one after.
    if (samples_.size() > 4) samples_.erase(samples_.begin());
    const size_t n = samples_.size();
    if (n == 1) {
        LV_TRY(stampLine(p, touched));
    } else if (n == 2) {
        // With two points nothing can be settled yet, since the curve between them also depends on
        // the third.
        LV_TRY(stampTail(samples_[0], p, touched));
    } else {
        // With three samples the first two arguments are the same point, as nothing precedes the
        // path's start. With four, the curve runs from the second to the third and p only shapes
        // its end.
        LV_TRY(stampCurve(samples_[0], samples_[n - 3], samples_[n - 2], p, touched));
        LV_TRY(stampTail(samples_[n - 2], p, touched));
    }
    // The set holds the tiles the old tail left as well as those newly stamped, so paint that was
    // taken back disappears from the picture too.
    return refreshTiles(touched);
}

// Replaces the straight tail with the curve it stood for. No point follows the last one, so that
// point also serves as the one after.
Expected<void, PaintError> BrushStroke::finishPath()
{
    if (provider_) return finishProviderPath();
    std::set<int64_t> touched;
    restoreTail(touched);
    const size_t n = samples_.size();
    if (n >= 2) {
        LV_TRY(stampCurve(samples_[n >= 3 ? n - 3 : 0], samples_[n - 2], samples_[n - 1], samples_[n - 1], touched));
        // The remaining point makes a second call stamp nothing, and lets a later addPoint go on
        // from where the path ended.
        samples_.erase(samples_.begin(), samples_.end() - 1);
    }
    return refreshTiles(touched);
}

// Walks from previous_ to q and carries the dab rhythm across calls. With a spacing of 2,
// distanceToNext_ 0.5 and a length of 5, dabs land at 0.5, 2.5 and 4.5, and 1.5 is left for the
// next stretch. The spacing therefore does not depend on how finely the path is cut.
Expected<void, PaintError> BrushStroke::stampLine(gfx::Point q, std::set<int64_t>& touched)
{
    if (!previous_) {
        LV_TRY(stampDab(q, touched));
        distanceToNext_ = spacing();
        previous_ = q;
        return {};
    }
    const gfx::Point from = *previous_;
    const double L = distance(from, q);
    if (L > 0) {
        const double step = spacing();
        double s = distanceToNext_;
        // Dabs whose rim cannot reach the canvas are skipped, not stamped one by one.
        const double reach = settings_.diameter / 2 + 1;
        // The canvas is widened by the radius and one pixel more, so a dab centred outside it
        // still counts when its rim reaches in.
        const auto [lo, hi] = insideSpan(from, q, L, canvas_.insetBy(-reach, -reach));
        if (lo <= hi) {
            // Jumps whole steps only, which keeps the dabs in the places they would have had. With
            // s 0.5, a step of 2 and lo 10, s becomes 8.5, at most one step short of the box.
            if (s < lo) s += std::floor((lo - s) / step) * step;
            const double end = std::min(L, hi);
            for (; s <= end; s += step) LV_TRY(stampDab({from.x + (q.x - from.x) * s / L, from.y + (q.y - from.y) * s / L}, touched));
        }
        // Steps over the rest of the stretch beyond the box, to the first dab position past L.
        // With s 8.5, a step of 2 and L 20 that is 20.5, so 0.5 carries over.
        if (s <= L) s += (std::floor((L - s) / step) + 1) * step;
        distanceToNext_ = s - L;
    }
    previous_ = q;
    return {};
}

// Starts at previous_, which the callers' order of steps has left at p1. Since each piece goes
// through stampLine, the spacing is measured along the polyline and not restarted at its corners.
Expected<void, PaintError> BrushStroke::stampCurve(gfx::Point p0, gfx::Point p1, gfx::Point p2, gfx::Point p3,
                                                   std::set<int64_t>& touched)
{
    return forCurvePoints(CatmullRom(p0, p1, p2, p3), maxCurveSteps,
                          [&](gfx::Point point) { return stampLine(point, touched); });
}

// The dabs start from previous_, which equals `a` at both calls; `a` itself only helps to bound
// the area to back up.
Expected<void, PaintError> BrushStroke::stampTail(gfx::Point a, gfx::Point q, std::set<int64_t>& touched)
{
    // The tail's dabs save the coverage under the tail the first time they
    // change a tile (stampDab), so the next point can take exactly them back.
    const double reach = settings_.diameter / 2;
    const gfx::Rect box = gfx::Rect(std::min(a.x, q.x), std::min(a.y, q.y), std::fabs(q.x - a.x), std::fabs(q.y - a.y))
                              .insetBy(-reach, -reach);
    // Two raster pixels of margin leave room for a tip settled onto whole pixels. A dab that still
    // reaches further makes stampDab enlarge the backup.
    const gfx::Rect area = documentToPixel_.apply(box).integral().insetBy(-2, -2).intersection(
        gfx::Rect(0, 0, double(width_), double(height_)));
    tailArea_ = area.isEmpty() ? gfx::IntRect{}
                               : gfx::IntRect{int64_t(area.minX()), int64_t(area.minY()), int64_t(area.width()),
                                              int64_t(area.height())};
    // The tail must not advance the path: the curve that replaces it starts at the same point with
    // the same distance to its next dab.
    const std::optional<gfx::Point> previous = previous_;
    const double distanceToNext = distanceToNext_;
    stampingTail_ = true;
    // The result is kept rather than returned at once, so the flag and the path state are put back
    // on failure as well.
    auto stamped = stampLine(q, touched);
    stampingTail_ = false;
    previous_ = previous;
    distanceToNext_ = distanceToNext;
    return stamped;
}

// Undoes what stampDab did while stampingTail_ was set, and adds the tiles it changed to `touched`
// for the caller to refresh.
void BrushStroke::restoreTail(std::set<int64_t>& touched)
{
    for (const int64_t key : tailKeys_) {
        Tile* tile = findTile(key);
        if (!tile) continue;
        // A tile whose stamping failed early may have no coverage or no tail area; only its tail
        // state is then reset.
        if (tile->coverage.isValid() && tile->tailDirty) {
            const gfx::IntRect& r = tile->tailBackupRect;
            const size_t stride = tile->coverage.rowBytes();
            for (int64_t y = 0; y < r.height; ++y) {
                uint8_t* row = tile->coverage.data() + size_t(r.y + y) * stride + size_t(r.x);
                // No backup means the tile had no coverage before the tail, so the former state is
                // all zeros.
                if (tile->tailBackup)
                    std::memcpy(row, tile->tailBackup->data() + size_t(y) * size_t(r.width), size_t(r.width));
                else
                    std::memset(row, 0, size_t(r.width));
            }
            // Only the part the tail's dabs reached needs redrawing; the backup may cover more.
            const gfx::IntRect& t = *tile->tailDirty;
            tile->dirty = tile->dirty ? gfx::IntRect{std::min(tile->dirty->x, t.x), std::min(tile->dirty->y, t.y),
                                                     std::max(tile->dirty->maxX(), t.maxX()) - std::min(tile->dirty->x, t.x),
                                                     std::max(tile->dirty->maxY(), t.maxY()) - std::min(tile->dirty->y, t.y)}
                                      : t;
            touched.insert(key);
        }
        tile->tailBackup.reset();
        tile->tailDirty.reset();
        // Lets the next tail save this tile afresh, with the coverage settled in between.
        tile->tailSaved = false;
    }
    tailKeys_.clear();
}

// Adds one dab to the coverage of each tile under it, making tiles as needed. Pixels are not drawn
// here: the dab is noted in `dirty` and `touched` for refreshTiles.
Expected<void, PaintError> BrushStroke::stampDab(gfx::Point c, std::set<int64_t>& touched)
{
    const double r = settings_.diameter / 2;
    const gfx::Rect onCanvas = gfx::Rect(c.x - r, c.y - r, 2 * r, 2 * r).intersection(canvas_);
    if (onCanvas.isEmpty()) return {};

    const gfx::Rect raster(0, 0, double(width_), double(height_));
    gfx::Rect dab;
    double tipX = 0, tipY = 0;
    if (!gridTip_.empty()) {
        const gfx::Point p = documentToPixel_.apply(c);
        // The tip is placed by its top left corner. A 5-pixel tip centred at 10.5 starts at 8 and
        // covers pixels 8 to 12.
        const double half = double(gridTipSide_) / 2;
        // The curve's points carry rounding noise (a level path through a
        // pixel's middle comes out a hair above or below it): settled to
        // 1/4096 of a pixel first, every dab on such a path rounds alike.
        const auto wholePixel = [](double v) { return std::round(std::round(v * 4096) / 4096); };
        // A corner at 8.49999 first settles to 8.5 and then rounds to 9, the same as one at
        // exactly 8.5; rounded directly it would land on 8.
        tipX = wholePixel(p.x - half);
        tipY = wholePixel(p.y - half);
        dab = gfx::Rect(tipX, tipY, double(gridTipSide_), double(gridTipSide_));
    } else {
        dab = documentToPixel_.apply(onCanvas).integral();
    }
    const gfx::Rect cut = dab.intersection(canvasPixels_).intersection(raster);
    if (cut.isEmpty()) return {};
    const gfx::IntRect area{int64_t(cut.minX()), int64_t(cut.minY()), int64_t(cut.width()), int64_t(cut.height())};
    // Checked before the tiles are listed, so an oversized dab fails without walking its area.
    LV_TRY(checkArea(area));

    // The length of a raster pixel's shorter side in document pixels, used as the width of a hard
    // tip's soft rim. The lower bound keeps the division by it finite.
    const double aa = std::max(0.001, std::min(std::hypot(pixelToDocument_.a, pixelToDocument_.b),
                                              std::hypot(pixelToDocument_.c, pixelToDocument_.d)));
    // Lighten keeps the larger value, so the rims of closely spaced hard dabs do not add up.
    // Screen builds up: 128 over 128 gives 192.
    const kernels::CoverageCombine combine =
        settings_.hardness >= 1 ? kernels::CoverageCombine::lighten : kernels::CoverageCombine::screen;
    for (const auto& [column, row] : tilesUnder(area)) {
        LV_TRY(ensureTile(column, row));
        const int64_t key = tileKey(column, row);
        Tile& tile = *findTile(key);
        // The same pixels in two systems, raster and tile. For an area starting at x 250 and 20
        // wide, the second column gets raster x 256 with width 14, which is x 0 in the tile.
        const gfx::IntRect local = area.intersection(tile.rect);
        const gfx::IntRect inTile{local.x - tile.rect.x, local.y - tile.rect.y, local.width, local.height};
        if (stampingTail_ && !tile.tailSaved) {
            // What the tail may cover in this tile, saved once before its first dab.
            tile.tailSaved = true;
            const gfx::IntRect reach = tailArea_.intersection(tile.rect);
            tile.tailBackupRect = {reach.x - tile.rect.x, reach.y - tile.rect.y, reach.width, reach.height};
            // When there is no coverage yet the backup stays unset, which restoreTail takes as all
            // zeros.
            if (tile.coverage.isValid()) {
                const gfx::IntRect& r = tile.tailBackupRect;
                std::vector<uint8_t> saved(size_t(r.width) * size_t(r.height));
                for (int64_t y = 0; y < r.height; ++y)
                    std::memcpy(saved.data() + size_t(y) * size_t(r.width),
                                tile.coverage.data() + size_t(r.y + y) * tile.coverage.rowBytes() + size_t(r.x),
                                size_t(r.width));
                tile.tailBackup = std::move(saved);
            }
            tailKeys_.insert(key);
        }
        // Has to precede the stamping below, while the coverage outside the saved rectangle is
        // still free of this tail.
        if (stampingTail_ && inTile.intersection(tile.tailBackupRect) != inTile) {
            // A dab beyond what was saved: save the rest before it changes.
            const gfx::IntRect old = tile.tailBackupRect;
            const gfx::IntRect grown = old.isEmpty() ? inTile
                                                     : gfx::IntRect{std::min(old.x, inTile.x), std::min(old.y, inTile.y),
                                                                    std::max(old.maxX(), inTile.maxX()) - std::min(old.x, inTile.x),
                                                                    std::max(old.maxY(), inTile.maxY()) - std::min(old.y, inTile.y)};
            if (tile.tailBackup) {
                std::vector<uint8_t> saved(size_t(grown.width) * size_t(grown.height));
                for (int64_t y = 0; y < grown.height; ++y)
                    for (int64_t x = 0; x < grown.width; ++x) {
                        const int64_t tx = grown.x + x, ty = grown.y + y;
                        const bool before = tx >= old.x && tx < old.maxX() && ty >= old.y && ty < old.maxY();
                        // Inside the old rectangle the live coverage may already hold tail dabs,
                        // so the saved bytes are used; outside it the live bytes are still the
                        // original ones.
                        saved[size_t(y * grown.width + x)] =
                            before ? (*tile.tailBackup)[size_t((ty - old.y) * old.width + (tx - old.x))]
                                   : tile.coverage.row(int(ty))[tx];
                    }
                tile.tailBackup = std::move(saved);
            }
            tile.tailBackupRect = grown;
        }
        if (stampingTail_) {
            const gfx::IntRect t = tile.tailDirty.value_or(inTile);
            tile.tailDirty = gfx::IntRect{std::min(t.x, inTile.x), std::min(t.y, inTile.y),
                                          std::max(t.maxX(), inTile.maxX()) - std::min(t.x, inTile.x),
                                          std::max(t.maxY(), inTile.maxY()) - std::min(t.y, inTile.y)};
        }
        // Made only after the backup step, so a tile the tail is first to reach needs no saved
        // bytes.
        if (!tile.coverage.isValid()) {
            auto coverage = gfx::Bitmap::make(tile.rect.width, tile.rect.height, gfx::PixelFormat::gray8);
            if (!coverage) return failRender();
            tile.coverage = std::move(*coverage);
        }
        tile.dirty = tile.dirty ? gfx::IntRect{std::min(tile.dirty->x, inTile.x), std::min(tile.dirty->y, inTile.y),
                                               std::max(tile.dirty->maxX(), inTile.maxX()) - std::min(tile.dirty->x, inTile.x),
                                               std::max(tile.dirty->maxY(), inTile.maxY()) - std::min(tile.dirty->y, inTile.y)}
                                : inTile;
        gfx::MutablePixelView cov = tile.coverage.mutableView();
        if (!gridTip_.empty()) {
            const size_t n = size_t(gridTipSide_);
            // Where the visible part starts within the tip. A tip placed at x 250 enters a tile
            // beginning at 256 with its column 6.
            const int64_t tx = local.x - int64_t(tipX), ty = local.y - int64_t(tipY);
            const gfx::PixelView tip{gridTip_.data() + size_t(ty) * n + size_t(tx), uint64_t(local.width),
                                     uint64_t(local.height), n, gfx::PixelFormat::gray8};
            const gfx::MutablePixelView target{cov.row(uint64_t(inTile.y)) + inTile.x, uint64_t(local.width),
                                               uint64_t(local.height), cov.rowBytes, gfx::PixelFormat::gray8};
            kernels::stampCoverage(target, tip, combine);
        } else {
            // Off the pixel grid: the tip's profile at each pixel's centre in the document.
            const double inner = settings_.hardness * r;
            for (int64_t y = 0; y < local.height; ++y) {
                uint8_t* out = cov.row(uint64_t(inTile.y + y)) + inTile.x;
                for (int64_t x = 0; x < local.width; ++x) {
                    const gfx::Point p =
                        pixelToDocument_.apply(gfx::Point{double(local.x + x) + 0.5, double(local.y + y) + 0.5});
                    // The raster rectangle around a dab can include pixels beyond the canvas edge,
                    // for instance on a rotated layer; they stay unpainted.
                    if (!canvas_.contains(p)) continue;
                    // Measured in document pixels, so the dab is round in the document however the
                    // layer is scaled or turned.
                    const double d = std::hypot(p.x - c.x, p.y - c.y);
                    // A hard tip passes one half exactly at the radius. A soft one is full up to
                    // `inner` and then falls off: with radius 10 and hardness 0.5, a distance of
                    // 7.5 asks for the falloff at 0.5.
                    double v = 0;
                    if (settings_.hardness >= 1)
                        v = std::clamp((r - d) / aa + 0.5, 0.0, 1.0);
                    else if (d < r)
                        v = d <= inner ? 1.0 : kernels::brushFalloff((d - inner) / (r - inner));
                    const uint8_t t = detail::grayByte(v);
                    if (combine == kernels::CoverageCombine::lighten)
                        out[x] = std::max(out[x], t);
                    else
                        out[x] = uint8_t(255 - gfx::divide255Rounded(uint32_t(255 - out[x]) * uint32_t(255 - t)));
                }
            }
        }
        touched.insert(key);
    }
    return {};
}

// ---- The continuous-coverage path ----

std::vector<PathSegment> BrushStroke::flattenCurve(gfx::Point p0, gfx::Point p1, gfx::Point p2, gfx::Point p3)
{
    // A chord of 10 pixels gives 5 pieces; one of 5000 is held to 1024 pieces of about 4.9 pixels.
    // The visitor cannot fail, so the walk's result is dropped.
    std::vector<PathSegment> segments;
    gfx::Point from = p1;
    (void)forCurvePoints(CatmullRom(p0, p1, p2, p3), maxContinuousSegments, [&](gfx::Point to) -> Expected<void, PaintError> {
        segments.push_back({float(from.x), float(from.y), float(to.x), float(to.y)});
        from = to;
        return {};
    });
    return segments;
}

Expected<std::set<int64_t>, PaintError> BrushStroke::tileKeysForSegments(const std::vector<Segment>& segments) const
{
    std::set<int64_t> keys;
    // Two pixels beyond the radius leave a margin around the rim.
    const double reach = settings_.diameter / 2 + 2;
    for (const Segment& s : segments) {
        const gfx::Rect box = gfx::Rect(std::min(s.x0, s.x1), std::min(s.y0, s.y1), std::fabs(s.x1 - s.x0),
                                        std::fabs(s.y1 - s.y0))
                                  .insetBy(-reach, -reach)
                                  .intersection(canvas_);
        const gfx::IntRect area = rasterRectOf(box);
        if (area.isEmpty()) continue;
        LV_TRY(checkArea(area));
        // Neighbouring segments share tiles; the set keeps each key once, in order.
        for (const auto& [column, row] : tilesUnder(area)) keys.insert(tileKey(column, row));
    }
    return keys;
}

// Picks the same stretches as addPoint, but takes no tail back here: settled and provisional
// segments go to the provider separately with each render.
Expected<void, PaintError> BrushStroke::addProviderPoint(gfx::Point p)
{
    samples_.push_back(p);
    if (samples_.size() > 4) samples_.erase(samples_.begin());
    const size_t n = samples_.size();
    std::vector<Segment> permanent, tail;
    if (n == 1) {
        // A single click becomes a segment of no length.
        permanent.push_back({float(p.x), float(p.y), float(p.x), float(p.y)});
    } else if (n == 2) {
        tail.push_back({float(samples_[0].x), float(samples_[0].y), float(p.x), float(p.y)});
    } else {
        permanent = flattenCurve(samples_[0], samples_[n - 3], samples_[n - 2], p);
        tail.push_back({float(samples_[n - 2].x), float(samples_[n - 2].y), float(p.x), float(p.y)});
    }
    return renderProviderSegments(permanent, tail);
}

Expected<void, PaintError> BrushStroke::finishProviderPath()
{
    const size_t n = samples_.size();
    // A lone point was already rendered as permanent, so nothing is left to settle.
    if (n < 2) return {};
    const auto permanent = flattenCurve(samples_[n >= 3 ? n - 3 : 0], samples_[n - 2], samples_[n - 1], samples_[n - 1]);
    LV_TRY(renderProviderSegments(permanent, {}));
    // Reached only when the render succeeded; after an error the samples are still all there.
    samples_.erase(samples_.begin(), samples_.end() - 1);
    return {};
}

Expected<void, PaintError> BrushStroke::renderProviderSegments(const std::vector<Segment>& permanent,
                                                               const std::vector<Segment>& tail)
{
    const std::set<int64_t> tailKeys = LV_TRY(tileKeysForSegments(tail));
    std::set<int64_t> keys = LV_TRY(tileKeysForSegments(permanent));
    keys.insert(tailKeys.begin(), tailKeys.end());
    // Tiles under the previous tail are rendered again even if the new segments miss them, or the
    // old tail would stay visible there.
    keys.insert(providerTailKeys_.begin(), providerTailKeys_.end());
    std::vector<BrushCoverageProvider::Job> jobs;
    jobs.reserve(keys.size());
    for (const int64_t key : keys) {
        // Undoes tileKey: with 10 columns, key 23 is column 3 of row 2.
        LV_TRY(ensureTile(key % columns_, key / columns_));
        Tile& tile = *findTile(key);
        if (!tile.coverage.isValid()) {
            auto coverage = gfx::Bitmap::make(tile.rect.width, tile.rect.height, gfx::PixelFormat::gray8);
            if (!coverage) return failRender();
            auto state = provider_->makeTile(int(tile.rect.width), int(tile.rect.height));
            if (!state) return unexpected(state.error());
            // Stored only once the provider's state exists as well, so on this path valid coverage
            // implies a state to render with.
            tile.coverage = std::move(*coverage);
            tile.providerState = std::move(*state);
        }
        // The job points into the tile. That holds while later tiles are made, because inserting
        // into a std::map does not move its elements.
        jobs.push_back({tile.providerState.get(), tile.rect, tile.coverage.mutableView()});
    }
    const BrushCoverageProvider::Run run{pixelToDocument_, settings_, canvas_.width(), canvas_.height(), spacing()};
    LV_TRY(provider_->render(jobs, permanent, tail, run));
    // Recorded only after a successful render; on failure the earlier keys remain and are included
    // next time.
    providerTailKeys_ = tailKeys;
    return refreshTiles(keys);
}

} // namespace lv
