#include "selection/ObjectSelection.h"

#include "platform/system/Await.h"
#include "recognition/SubjectRemoval.h"
#include "render/DocumentDrawing.h"
#include "selection/MagicWand.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionState.h"
#include "selection/SelectionWorker.h"
#include "session/EditorSession.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace lv {

namespace {

using recognition::RecognitionError;

MaskOutlineError outlineError(const RecognitionError& e)
{
    if (e.code == RecognitionError::Code::memory) return {MaskOutlineError::Code::memory, selectionMemoryMessage};
    return {MaskOutlineError::Code::render, e.code == RecognitionError::Code::render ? objectMaskRenderMessage : e.message};
}

void removeClosingDuplicate(std::vector<gfx::Point>& points)
{
    if (points.size() >= 2 && points.front().x == points.back().x && points.front().y == points.back().y)
        points.pop_back();
}

double distanceFromChord(gfx::Point p, gfx::Point a, gfx::Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs(dy * p.x - dx * p.y + b.x * a.y - b.y * a.x) / length;
}

// One pass of a 3 × 3 minimum (erode) or maximum over a 0/255 mask, the
// neighbourhood cut at the border: rows first, then columns.
void morphologyPass(std::vector<uint8_t>& mask, std::vector<uint8_t>& scratch, int64_t w, int64_t h, bool erode)
{
    const auto pick = [erode](uint8_t a, uint8_t b) { return erode ? std::min(a, b) : std::max(a, b); };
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* in = mask.data() + y * w;
        uint8_t* out = scratch.data() + y * w;
        for (int64_t x = 0; x < w; ++x) {
            uint8_t v = in[x];
            if (x > 0) v = pick(v, in[x - 1]);
            if (x + 1 < w) v = pick(v, in[x + 1]);
            out[x] = v;
        }
    }
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* up = scratch.data() + std::max<int64_t>(y - 1, 0) * w;
        const uint8_t* mid = scratch.data() + y * w;
        const uint8_t* down = scratch.data() + std::min(y + 1, h - 1) * w;
        uint8_t* out = mask.data() + y * w;
        for (int64_t x = 0; x < w; ++x) out[x] = pick(pick(up[x], mid[x]), down[x]);
    }
}

struct ObjectJob {
    gfx::ImageRef image;
    int64_t edgeOffset = 0;
    bool antialiased = true;
    gfx::Point point;
    std::stop_token stop;
};

QCoro::Task<> runObjectSelection(EditorSession& session, SelectionMode mode, gfx::Point point, std::function<void()> done)
{
    const SelectionJobCount counting;
    const std::weak_ptr<const bool> alive = selectionState(session).lifetime;
    ObjectSelectionState& state = objectSelectionState(session);
    const std::optional<Uuid> documentID = session.document() ? std::optional(session.document()->id) : std::nullopt;
    const CanvasDocument document = *session.document();
    const ObjectSelectionSettings settings = state.objectSelectionSettings.get();
    auto source = wandSourceImage(session, document, settings.sampleAllLayers);
    if (!source || !*source) { // no picture to search: ignored
        if (done) done();
        co_return;
    }
    const ObjectJob job{**source, std::clamp<int64_t>(settings.edgeOffset, -10, 10),
                        selectionState(session).selectionAntialiased.get(), point, state.startRecognition()};
    session.setIsProjectBusy(true);
    auto finding = runOn(selectionWorker(), [job] {
        return ObjectSelection::objectPath(*job.image, job.edgeOffset, job.antialiased, job.point.x, job.point.y,
                                           job.stop);
    });
    Expected<std::optional<gfx::Path>, MaskOutlineError> result = co_await finding;
    if (alive.expired()) co_return;
    session.setIsProjectBusy(false);
    const std::optional<Uuid> nowID = session.document() ? std::optional(session.document()->id) : std::nullopt;
    if (job.stop.stop_requested()) {
        // stopped by a newer recognition: nothing to apply
    } else if (!result) {
        session.notices.editFailure.set(result.error().message);
    } else if (nowID == documentID && session.document()) {
        if (*result && mode == SelectionMode::replace)
            setSelection(session,
                         DocumentSelection{std::move(**result), selectionState(session).selectionAntialiased.get(), 0},
                         "Object Selection");
        else if (*result)
            combineSelection(session, **result, mode, "Object Selection");
        else if (mode == SelectionMode::replace && session.document()->selection)
            setSelection(session, std::nullopt, "Deselect");
    }
    if (done) done();
}

} // namespace

std::stop_token ObjectSelectionState::startRecognition()
{
    running.request_stop();
    running = std::stop_source();
    return running.get_token();
}

ObjectSelectionState& objectSelectionState(EditorSession& session) { return session.state<ObjectSelectionState>(); }

std::optional<uint8_t> ObjectSelection::instanceLabel(const recognition::ForegroundInstances& instances, double x,
                                                      double y, int64_t imageWidth, int64_t imageHeight)
{
    const int64_t w = instances.width, h = instances.height;
    if (w <= 0 || h <= 0 || imageWidth <= 0 || imageHeight <= 0 || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    if (instances.labels.size() != size_t(w) * size_t(h)) return std::nullopt;
    const auto column = std::clamp<int64_t>(int64_t(double(w) * x / double(imageWidth)), 0, w - 1);
    const auto row = std::clamp<int64_t>(int64_t(double(h) * y / double(imageHeight)), 0, h - 1);
    const uint8_t label = instances.labels[size_t(row * w + column)];
    if (label == 0) return std::nullopt;
    return label;
}

Expected<std::vector<uint8_t>, MaskOutlineError> ObjectSelection::refinedMask(const std::vector<uint8_t>& objectMask,
                                                                              const recognition::ReducedPicture& reduced,
                                                                              const gfx::Image& image)
{
    auto soft = recognition::upsampleAlongEdges(objectMask, reduced, image);
    if (!soft) return unexpected(outlineError(soft.error()));
    const auto pixels = (*soft)->tryPixels();
    if (!pixels) return unexpected(MaskOutlineError{MaskOutlineError::Code::render, objectMaskRenderMessage});
    std::vector<uint8_t> mask;
    try {
        mask.resize(size_t(image.width()) * size_t(image.height()));
    } catch (const std::bad_alloc&) {
        return unexpected(MaskOutlineError{MaskOutlineError::Code::memory, selectionMemoryMessage});
    }
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* in = pixels->data + size_t(y) * pixels->rowBytes;
        uint8_t* out = mask.data() + size_t(y) * size_t(image.width());
        for (int x = 0; x < image.width(); ++x) out[x] = in[x] >= 128 ? 255 : 0;
    }
    return mask;
}

void ObjectSelection::offsetEdge(std::vector<uint8_t>& mask, int64_t width, int64_t height, int64_t edgeOffset)
{
    const int64_t passes = std::min<int64_t>(edgeOffset < 0 ? -edgeOffset : edgeOffset, 10);
    if (passes < 1 || width < 1 || height < 1 || mask.size() != size_t(width) * size_t(height)) return;
    std::vector<uint8_t> scratch(mask.size());
    for (int64_t i = 0; i < passes; ++i) morphologyPass(mask, scratch, width, height, edgeOffset > 0);
}

Expected<std::optional<gfx::Path>, MaskOutlineError> ObjectSelection::objectPath(const gfx::Image& image,
                                                                                 int64_t edgeOffset, bool antialiased,
                                                                                 double x, double y, std::stop_token stop)
{
    using Result = Expected<std::optional<gfx::Path>, MaskOutlineError>;
    const auto nothing = [] { return Result(std::optional<gfx::Path>()); };
    if (!std::isfinite(x) || !std::isfinite(y)) return nothing();
    const double x0 = std::floor(x), y0 = std::floor(y);
    if (x0 < 0 || y0 < 0 || x0 >= image.width() || y0 >= image.height()) return nothing();
    const auto pixels = image.tryPixels();
    if (!pixels) return unexpected(MaskOutlineError{MaskOutlineError::Code::render, objectMaskRenderMessage});
    auto reduced = recognition::reducePicture(*pixels);
    if (!reduced) return unexpected(outlineError(reduced.error()));
    auto instances = recognition::cachedForegroundInstances(*reduced, stop);
    if (!instances && instances.error().code != RecognitionError::Code::noSubject) {
        if (instances.error().code == RecognitionError::Code::cancelled) return nothing();
        return unexpected(outlineError(instances.error()));
    }
    // A click outside every object finds nothing: growing an object from
    // the point itself takes background specks for objects.
    const auto label = instances ? instanceLabel(*instances, x, y, image.width(), image.height()) : std::nullopt;
    if (!label) return nothing();
    std::vector<uint8_t> object(instances->labels.size());
    std::transform(instances->labels.begin(), instances->labels.end(), object.begin(),
                   [l = *label](uint8_t v) { return v == l ? uint8_t(255) : uint8_t(0); });
    if (stop.stop_requested()) return nothing();
    auto mask = refinedMask(object, *reduced, image);
    if (!mask) return unexpected(mask.error());
    offsetEdge(*mask, image.width(), image.height(), edgeOffset);
    auto outline = maskOutlinePath(*mask, image.width(), image.height());
    if (!outline || !*outline) return outline;
    if (antialiased) return std::optional<gfx::Path>(smoothPath(**outline));
    return outline;
}

std::vector<gfx::Point> simplifyClosedPolygon(std::vector<gfx::Point> points, double tolerance)
{
    removeClosingDuplicate(points);
    if (points.size() < 4) return points;
    size_t start = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x < points[start].x || (points[i].x == points[start].x && points[i].y < points[start].y)) start = i;
    std::vector<gfx::Point> line(points.begin() + std::ptrdiff_t(start), points.end());
    line.insert(line.end(), points.begin(), points.begin() + std::ptrdiff_t(start));
    line.push_back(line.front());
    // Ramer–Douglas–Peucker with an explicit stack: long outlines must not
    // run the call stack out.
    std::vector<bool> keep(line.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<size_t, size_t>> spans{{0, line.size() - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b - a < 2) continue;
        size_t farthest = a + 1;
        double largest = -1;
        for (size_t k = a + 1; k < b; ++k) {
            const double d = distanceFromChord(line[k], line[a], line[b]);
            if (d > largest) {
                largest = d;
                farthest = k;
            }
        }
        if (largest <= tolerance) continue;
        keep[farthest] = true;
        spans.emplace_back(farthest, b);
        spans.emplace_back(a, farthest);
    }
    std::vector<gfx::Point> result;
    for (size_t i = 0; i < line.size(); ++i)
        if (keep[i]) result.push_back(line[i]);
    removeClosingDuplicate(result);
    if (result.size() < 3) return points;
    return result;
}

std::vector<gfx::Point> smoothClosedPolygon(std::vector<gfx::Point> points, int passes)
{
    constexpr double longestCut = 2; // pixels
    removeClosingDuplicate(points);
    if (points.size() < 3) return points;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<gfx::Point> next;
        next.reserve(points.size() * 2);
        // A quarter of each side in from its ends, but never more than
        // `longestCut`: short sides (a pixel staircase) round off, the long
        // straight sides of a box keep their corners.
        for (size_t i = 0; i < points.size(); ++i) {
            const gfx::Point p = points[i], q = points[(i + 1) % points.size()];
            const double length = std::hypot(q.x - p.x, q.y - p.y);
            const double t = length > 0 ? std::min(0.25, longestCut / length) : 0.25;
            next.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
            next.push_back({q.x - t * (q.x - p.x), q.y - t * (q.y - p.y)});
        }
        points = std::move(next);
    }
    return points;
}

gfx::Path ObjectSelection::smoothPath(const gfx::Path& path)
{
    std::vector<std::vector<gfx::Point>> polygons;
    std::vector<gfx::Point> current;
    const auto finish = [&] {
        if (current.size() > 2) polygons.push_back(std::move(current));
        current.clear();
    };
    for (const gfx::PathElement& e : path.elements()) {
        switch (e.kind) {
        case gfx::PathElement::Kind::moveTo:
            finish();
            current.push_back(e.points[0]);
            break;
        case gfx::PathElement::Kind::lineTo: current.push_back(e.points[0]); break;
        case gfx::PathElement::Kind::quadCurveTo: current.push_back(e.points[1]); break;
        case gfx::PathElement::Kind::curveTo: current.push_back(e.points[2]); break;
        case gfx::PathElement::Kind::closeSubpath: finish(); break;
        }
    }
    finish();
    gfx::Path out;
    for (const auto& polygon : polygons) {
        const auto smooth = smoothClosedPolygon(simplifyClosedPolygon(polygon, 1.6), 3);
        if (smooth.empty()) continue;
        out.moveTo(smooth[0]);
        for (size_t i = 1; i < smooth.size(); ++i) out.lineTo(smooth[i]);
        out.closeSubpath();
    }
    return out;
}

void selectObjectNow(EditorSession& session, SelectionMode mode, gfx::Point point, std::function<void()> done)
{
    const bool allowed = session.canEditDocument() && !session.busy.isProjectBusy.get() &&
                         !selectionState(session).selectionMoveOrigin.get() && session.document() &&
                         std::isfinite(point.x) && std::isfinite(point.y) && point.x >= 0 && point.y >= 0 &&
                         point.x < double(session.document()->width) && point.y < double(session.document()->height);
    if (!allowed) {
        if (done) done();
        return;
    }
    runObjectSelection(session, mode, point, std::move(done));
}

bool canSelectSubject(const EditorSession& session)
{
    return session.document() && session.canEditDocument() && !session.busy.isProjectBusy.get();
}

QCoro::Task<CommandOutcome> selectSubject(EditorSession& session, SelectionMode mode)
{
    if (!canSelectSubject(session)) co_return CommandOutcome::ignored();
    const SelectionJobCount counting;
    const std::weak_ptr<const bool> alive = selectionState(session).lifetime;
    const Uuid documentID = session.document()->id;
    auto composite = flattenedDocument(*session.document());
    if (!composite) co_return CommandOutcome::ignored(); // the picture cannot be made: stop silently
    const gfx::ImageRef picture = *composite;
    const std::stop_token stop = objectSelectionState(session).startRecognition();
    session.setIsProjectBusy(true);
    using Outline = Expected<std::optional<gfx::Path>, MaskOutlineError>;
    auto finding = runOn(selectionWorker(), [picture, stop]() -> Outline {
        auto found = SubjectRemoval::cachedSubjectMask(picture, stop);
        if (!found) {
            if (found.error().code == RecognitionError::Code::cancelled) return std::optional<gfx::Path>();
            return unexpected(MaskOutlineError{MaskOutlineError::Code::render, found.error().message});
        }
        auto mask = SubjectRemoval::refineMask(*found, *picture, FilterSettings{}, std::nullopt);
        if (!mask) return unexpected(MaskOutlineError{MaskOutlineError::Code::render, mask.error().message});
        return thresholdOutlinePath(**mask, ThresholdRule{});
    });
    Outline outline = co_await finding;
    if (alive.expired()) co_return CommandOutcome::ignored();
    session.setIsProjectBusy(false);
    // A result for a document replaced meanwhile is dropped, its error too.
    if (stop.stop_requested() || !session.document() || session.document()->id != documentID)
        co_return CommandOutcome::ignored();
    if (!outline) co_return CommandOutcome::refused(outline.error().message);
    if (!*outline) co_return CommandOutcome::nothingToDo();
    combineSelection(session, **outline, mode, "Select Subject");
    co_return CommandOutcome::done();
}

} // namespace lv
