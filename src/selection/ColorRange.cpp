#include "selection/ColorRange.h"

#include "kernels/masks/ColorRangeMask.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/Resample.h"
#include "platform/system/Await.h"
#include "render/DocumentDrawing.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionState.h"
#include "selection/SelectionWorker.h"
#include "session/EditorSession.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace lv {

namespace {

struct ColorRangeRequest {
    Uuid editID;
    int64_t generation = 0;
    std::optional<Uuid> documentID;
    gfx::ImageRef image;
    std::vector<uint8_t> include, exclude;
    int32_t fuzziness = 0;
    bool invert = false;
};

// One result computes at a time; the newest request waits behind it and
// replaces any older one that was waiting.
struct ColorRangeJobs {
    bool running = false;
    std::optional<ColorRangeRequest> waiting;
};

ColorRangeJobs& jobs(EditorSession& session) { return session.state<ColorRangeJobs>(); }

template <class Fn>
void changeEdit(EditorSession& session, Fn&& change)
{
    selectionState(session).colorRange.modify([&](std::shared_ptr<ColorRangeEdit>& edit) {
        auto changed = std::make_shared<ColorRangeEdit>(*edit);
        change(*changed);
        edit = std::move(changed);
    });
}

void showSelection(EditorSession& session, std::optional<DocumentSelection> selection)
{
    session.updateDocument([&](CanvasDocument& doc) { doc.selection = std::move(selection); });
}

void start(EditorSession& session, ColorRangeRequest request);

QCoro::Task<> run(EditorSession& session, ColorRangeRequest request)
{
    const SelectionJobCount counting;
    const std::weak_ptr<const bool> alive = selectionState(session).lifetime;
    auto computing = runOn(selectionWorker(), [request] {
        return computeColorRangeResult(*request.image, request.include, request.exclude, request.fuzziness, request.invert);
    });
    ColorRangeResult result = co_await computing;
    if (alive.expired()) co_return;
    jobs(session).running = false;
    const auto& edit = selectionState(session).colorRange.get();
    const std::optional<Uuid> documentID = session.document() ? std::optional<Uuid>(session.document()->id) : std::nullopt;
    if (edit && edit->id == request.editID && edit->generation == request.generation && documentID == request.documentID) {
        changeEdit(session, [&](ColorRangeEdit& e) {
            e.error = result.error;
            e.preview = result.preview;
            e.applied = request.generation;
        });
        if (!result.error) {
            std::optional<DocumentSelection> shown;
            if (result.path) shown = DocumentSelection{std::move(*result.path), selectionState(session).selectionAntialiased.get(), 0};
            showSelection(session, std::move(shown));
        }
    }
    if (auto next = std::move(jobs(session).waiting)) {
        jobs(session).waiting.reset();
        start(session, std::move(*next));
    }
}

void start(EditorSession& session, ColorRangeRequest request)
{
    ColorRangeJobs& state = jobs(session);
    if (state.running) {
        state.waiting = std::move(request);
        return;
    }
    state.running = true;
    run(session, std::move(request));
}

gfx::ImageRef previewPicture(const std::vector<uint8_t>& mask, int64_t width, int64_t height)
{
    const double s = std::min(200.0 / double(height), 292.0 / double(width));
    const int64_t w = std::max<int64_t>(1, static_cast<int64_t>(std::floor(double(width) * s * 2)));
    const int64_t h = std::max<int64_t>(1, static_cast<int64_t>(std::floor(double(height) * s * 2)));
    const auto view = gfx::PixelView::gray(mask.data(), uint64_t(width), uint64_t(height), uint64_t(width));
    auto reduced = gfx::resizeHighQuality(view, w, h);
    if (!reduced) return nullptr;
    return std::move(*reduced).intoImage();
}

} // namespace

bool canBeginColorRange(const EditorSession& session)
{
    return session.document() && !selectionState(session).colorRange.get() && session.canEditDocument();
}

bool beginColorRange(EditorSession& session)
{
    if (!canBeginColorRange(session)) return false;
    auto picture = flattenedDocument(*session.document());
    if (!picture) return false;
    auto edit = std::make_shared<ColorRangeEdit>();
    if (session.activeLayerID()) edit->layerID = *session.activeLayerID();
    edit->image = std::move(*picture);
    edit->original = session.document()->selection;
    selectionState(session).colorRange.set(std::move(edit));
    return true;
}

void sampleColorRangeAt(EditorSession& session, bool shift, bool option, gfx::Point point)
{
    const auto& edit = selectionState(session).colorRange.get();
    if (!edit) return;
    const auto sample = colorRangeSample(*edit->image, point);
    if (!sample) return;
    changeEdit(session, [&](ColorRangeEdit& e) {
        const auto append = [&](std::vector<uint8_t>& to) { to.insert(to.end(), sample->begin(), sample->end()); };
        if (option) append(e.exclude);
        else if (shift) append(e.include);
        else if (e.sampleMode == HueSampleMode::replace) {
            e.include.assign(sample->begin(), sample->end());
            e.exclude.clear();
        } else if (e.sampleMode == HueSampleMode::add)
            append(e.include);
        else
            append(e.exclude);
    });
    updateColorRangePreview(session);
}

void setColorRangeFuzziness(EditorSession& session, double fuzziness)
{
    const auto& edit = selectionState(session).colorRange.get();
    if (!edit || !std::isfinite(fuzziness) || edit->fuzziness == fuzziness) return;
    changeEdit(session, [&](ColorRangeEdit& e) { e.fuzziness = std::clamp(fuzziness, 0.0, 200.0); });
    updateColorRangePreview(session);
}

void setColorRangeInvert(EditorSession& session, bool invert)
{
    const auto& edit = selectionState(session).colorRange.get();
    if (!edit || edit->invert == invert) return;
    changeEdit(session, [&](ColorRangeEdit& e) { e.invert = invert; });
    updateColorRangePreview(session);
}

void updateColorRangePreview(EditorSession& session)
{
    const auto& edit = selectionState(session).colorRange.get();
    if (!edit || !session.document()) return;
    changeEdit(session, [](ColorRangeEdit& e) { ++e.generation; });
    const ColorRangeEdit& e = *selectionState(session).colorRange.get();
    if (e.include.empty()) {
        showSelection(session, e.original);
        changeEdit(session, [](ColorRangeEdit& changed) {
            changed.preview = nullptr;
            changed.applied = changed.generation;
        });
        return;
    }
    ColorRangeRequest request{e.id, e.generation, session.document()->id, e.image, e.include, e.exclude,
                              static_cast<int32_t>(std::round(e.fuzziness)), e.invert};
    start(session, std::move(request));
}

bool colorRangeIsCurrent(const EditorSession& session)
{
    const auto& edit = selectionState(session).colorRange.get();
    return edit && edit->applied == edit->generation;
}

bool commitColorRange(EditorSession& session)
{
    const auto edit = selectionState(session).colorRange.get();
    if (!edit || !colorRangeIsCurrent(session)) return false;
    const std::optional<DocumentSelection> previewed = session.document() ? session.document()->selection : std::nullopt;
    showSelection(session, edit->original);
    selectionState(session).colorRange.set(nullptr);
    if (edit->include.empty() || edit->error) return true;
    if (previewed) setSelection(session, previewed, "Color Range");
    else if (session.document() && session.document()->selection) setSelection(session, std::nullopt, "Deselect");
    return true;
}

void cancelColorRange(EditorSession& session)
{
    const auto edit = selectionState(session).colorRange.get();
    if (!edit) return;
    showSelection(session, edit->original);
    selectionState(session).colorRange.set(nullptr);
}

std::optional<std::array<uint8_t, 3>> colorRangeSample(const gfx::Image& image, gfx::Point point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    const double fx = std::floor(point.x), fy = std::floor(point.y);
    if (fx < 0 || fy < 0 || fx >= image.width() || fy >= image.height()) return std::nullopt;
    const auto pixels = image.tryPixels();
    if (!pixels || pixels->format != gfx::PixelFormat::rgba8Premultiplied) return std::nullopt;
    const int64_t x0 = int64_t(fx), y0 = int64_t(fy);
    uint64_t sum[4] = {0, 0, 0, 0};
    for (int64_t y = std::max<int64_t>(y0 - 1, 0); y <= std::min<int64_t>(y0 + 1, image.height() - 1); ++y)
        for (int64_t x = std::max<int64_t>(x0 - 1, 0); x <= std::min<int64_t>(x0 + 1, image.width() - 1); ++x)
            for (int c = 0; c < 4; ++c) sum[c] += pixels->row(uint64_t(y))[x * 4 + c];
    if (sum[3] == 0) return std::nullopt;
    std::array<uint8_t, 3> colour;
    for (int c = 0; c < 3; ++c) colour[size_t(c)] = uint8_t(std::min<uint64_t>((sum[c] * 255 + sum[3] / 2) / sum[3], 255));
    return colour;
}

ColorRangeResult computeColorRangeResult(const gfx::Image& image, const std::vector<uint8_t>& include,
                                         const std::vector<uint8_t>& exclude, int32_t fuzziness, bool invert)
{
    ColorRangeResult result;
    const auto pixels = image.tryPixels();
    if (!pixels || pixels->format != gfx::PixelFormat::rgba8Premultiplied) {
        result.error = std::string(gfx::renderFailedMessage);
        return result;
    }
    const int64_t width = image.width(), height = image.height();
    std::vector<uint8_t> mask;
    try {
        mask.resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        result.error = std::string(gfx::renderFailedMessage);
        return result;
    }
    const auto samples = [](const std::vector<uint8_t>& bytes) {
        std::vector<kernels::RangeSample> out;
        for (size_t i = 0; i + 2 < bytes.size(); i += 3) out.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        return out;
    };
    const auto in = samples(include), out = samples(exclude);
    const uint64_t selected = kernels::computeColorRangeMask(*pixels, in.data(), int32_t(in.size()), out.data(),
                                                             int32_t(out.size()), fuzziness, invert, mask.data());
    // The preview's reduction and the outline's tracing (which walks the
    // outlines on one thread) read the same mask: side by side, a slider
    // step costs the longer of the two.
    std::optional<Expected<std::optional<gfx::Path>, MaskOutlineError>> outline;
    parallelFor(0, 2, 1, [&](int64_t first, int64_t end) {
        for (int64_t part = first; part < end; ++part) {
            if (part == 0) result.preview = previewPicture(mask, width, height);
            else if (selected != 0) outline = maskOutlinePath(mask, width, height);
        }
    });
    if (!outline) return result;
    if (!*outline) result.error = outline->error().message;
    else result.path = std::move(**outline);
    return result;
}

} // namespace lv
