#pragma once
// Object selection and Select Subject: the foreground of the picture (found by
// recognition/ on a reduced copy) under a click, or all of it, brought to the
// picture's size along its edges, grown or shrunk, outlined and combined with
// the selection. Outline smoothing turns the traced pixel staircase of an
// object into a smooth polygon.

#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"
#include "recognition/Foreground.h"
#include "selection/MaskOutlines.h"
#include "session/CommandOutcome.h"
#include "session/Tracked.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace lv {

class EditorSession;
enum class SelectionMode : uint8_t;

struct ObjectSelectionSettings {
    bool sampleAllLayers = true; // the composite of all layers, or the active layer alone
    int64_t edgeOffset = 0;      // pixels; positive tightens the mask, negative expands it
    friend bool operator==(const ObjectSelectionSettings&, const ObjectSelectionSettings&) = default;
};

inline constexpr const char* objectMaskRenderMessage = "The object mask could not be rendered.";

// Per session: the options of object selection, and the recognition running
// for it (a new one, or the session's end, stops the one before).
struct ObjectSelectionState {
    explicit ObjectSelectionState(EditorSession&) {}
    ~ObjectSelectionState() { running.request_stop(); }
    ObjectSelectionState(const ObjectSelectionState&) = delete;
    ObjectSelectionState& operator=(const ObjectSelectionState&) = delete;
    Tracked<ObjectSelectionSettings> objectSelectionSettings;
    std::stop_source running;
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
    // Stops the recognition before and hands out the next one's token.
    std::stop_token startRecognition();
};

ObjectSelectionState& objectSelectionState(EditorSession& session);

class ObjectSelection {
public:
    // The outline of the object under the point, in the image's pixels; none
    // when no object is there (or the work was stopped).
    static Expected<std::optional<gfx::Path>, MaskOutlineError> objectPath(const gfx::Image& image, int64_t edgeOffset,
                                                                           bool antialiased, double x, double y,
                                                                           std::stop_token stop = {});
    // The instance label under a picture point, none on the background.
    static std::optional<uint8_t> instanceLabel(const recognition::ForegroundInstances& instances, double x, double y,
                                                int64_t imageWidth, int64_t imageHeight);
    // A reduced object mask at the image's size along its edges, each byte 0 or 255.
    static Expected<std::vector<uint8_t>, MaskOutlineError> refinedMask(const std::vector<uint8_t>& objectMask,
                                                                        const recognition::ReducedPicture& reduced,
                                                                        const gfx::Image& image);
    // Passes of 3 × 3 erosion (positive offset) or dilation (negative), at
    // most 10, the neighbourhood cut at the border.
    static void offsetEdge(std::vector<uint8_t>& mask, int64_t width, int64_t height, int64_t edgeOffset);
    // Every closed polygon of the path simplified and corner-cut.
    static gfx::Path smoothPath(const gfx::Path& path);
};

std::vector<gfx::Point> simplifyClosedPolygon(std::vector<gfx::Point> points, double tolerance);
// Passes of corner cutting: each side loses a quarter of its length at
// either end, at most 2 pixels.
std::vector<gfx::Point> smoothClosedPolygon(std::vector<gfx::Point> points, int passes);

// The wand's Object click: finds and combines in the background while the
// project is busy; `done` runs when it is over.
void selectObjectNow(EditorSession& session, SelectionMode mode, gfx::Point point, std::function<void()> done);

// Select Subject: refused with the reason when no subject is found, nothing
// to do (the caller beeps) when the subject it found has no outline.
bool canSelectSubject(const EditorSession& session);
QCoro::Task<CommandOutcome> selectSubject(EditorSession& session, SelectionMode mode);

} // namespace lv
