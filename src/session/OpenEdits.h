#pragma once
// The registry of open edits that the session's gates read. A feature
// declares each kind of edit once, as an EditKind constant: its name, what an
// open edit of that kind keeps out, and how a command that conflicts with it
// settles it first. The field that holds such an edit is an OpenEdit, which
// registers with the session as it is made; isIdle, canEditDocument and the
// other gates ask the registry, so a new edit cannot be forgotten by a gate.

#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"
#include "session/Signal.h"
#include "session/Tracked.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace lv {

class EditorSession;
class OpenEdits;

// What an open edit keeps out. The first five are the session-wide gates;
// the rest are the narrower checks of single commands.
enum class Blocks : uint32_t {
    none = 0,
    idle = 1u << 0,              // the session is not idle: no project-wide operation or file request starts
    projectOperations = 1u << 1, // project operations and file requests wait, though the session counts as idle
    documentEdits = 1u << 2,     // canEditDocument
    guides = 1u << 3,            // adding or picking up guides
    history = 1u << 4,           // undo and redo
    toolOrLayerChange = 1u << 5, // choosing another tool or another active layer
    toolModeChange = 1u << 6,    // the Tab key's next mode of the current tool
    layerSelection = 1u << 7,    // replacing the selected layers
    maskTargeting = 1u << 8,     // choosing a layer's mask or its pixels as the target
    colorChange = 1u << 9,       // the swatches and the colour picker
    layerRenaming = 1u << 10,    // renaming a layer
};

// The moments at which a command first settles the open edits that would
// conflict with it.
enum class Settle : uint32_t {
    none = 0,
    beforeRecording = 1u << 0, // every recorded change (an opacity drag, which must not enclose it)
    draftBeforeTargetChange = 1u << 1, // another active layer or selection, first: drafts that may refuse to end
    targetChange = 1u << 2,    // another active layer or selection
    maskTargeting = 1u << 3,   // choosing a layer's mask or pixels as the target
};

// What an open edit lets through that its blocks would keep out.
enum class Permits : uint32_t {
    none = 0,
    layerSelectionToggle = 1u << 0, // adding a layer to the selection or taking one out
    invert = 1u << 1,               // Invert, which ends the edit first
};

template <class E>
concept EditFlags = std::is_same_v<E, Blocks> || std::is_same_v<E, Settle> || std::is_same_v<E, Permits>;

template <EditFlags E>
constexpr E operator|(E a, E b)
{
    return static_cast<E>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// Whether the two sets share a flag.
template <EditFlags E>
constexpr bool overlaps(E a, E b)
{
    return (static_cast<uint32_t>(a) & static_cast<uint32_t>(b)) != 0;
}

struct EditKind {
    std::string_view name;
    Blocks blocks = Blocks::none;
    Permits permits = Permits::none;
    Settle settledAt = Settle::none;
    int settleOrder = 0; // within one moment, lower settles first
    // Called at every moment in settledAt while the kind's state exists, open
    // or not: ends an open edit (committing it) and tidies what it leaves;
    // false when the edit may not end now, and the command then stops.
    bool (*settle)(EditorSession&) = nullptr;
    // While open: the frame in which the edit shows the layer instead of the
    // layer's own (a filter preview that grows it), or nothing.
    std::optional<LayerTransform> (*previewFrame)(const EditorSession&, const Uuid& layerID) = nullptr;
};

// The part of an OpenEdit the registry sees.
class OpenEditBase {
public:
    OpenEditBase(const OpenEditBase&) = delete;
    OpenEditBase& operator=(const OpenEditBase&) = delete;

    const EditKind& kind() const { return kind_; }
    virtual bool isOpen() const = 0;

protected:
    OpenEditBase(EditorSession& session, const EditKind& kind);
    ~OpenEditBase();
    // After every assignment: an edit that closed may be what waiting file
    // requests need.
    void didChange(bool wasOpen);

private:
    OpenEdits& registry_;
    const EditKind& kind_;
};

// A tracked field holding one kind of open edit; it is open while the value
// converts to true (an optional with a value, a non-null pointer, true).
template <class T, Notice Policy = Notice::onChange>
class OpenEdit final : public OpenEditBase {
public:
    OpenEdit(EditorSession& session, const EditKind& kind) : OpenEditBase(session, kind) {}

    const T& get() const { return field_.get(); }
    const T& operator*() const { return field_.get(); }
    const T* operator->() const { return &field_.get(); }
    Signal& changed() { return field_.changed(); }

    // Out of line: inlined into a caller that builds the value in place, GCC
    // 12 takes the move of an empty optional inside it for a read of
    // uninitialised memory.
    [[gnu::noinline]] bool set(T newValue)
    {
        const bool wasOpen = isOpen();
        const bool notified = field_.set(std::move(newValue));
        didChange(wasOpen);
        return notified;
    }

    template <class Fn>
    void modify(Fn&& change)
    {
        const bool wasOpen = isOpen();
        field_.modify(std::forward<Fn>(change));
        didChange(wasOpen);
    }

    bool isOpen() const override { return static_cast<bool>(field_.get()); }

private:
    Tracked<T, Policy> field_;
};

class OpenEdits {
public:
    // `closed` runs whenever an open edit closes.
    explicit OpenEdits(std::function<void()> closed) : closed_(std::move(closed)) {}
    OpenEdits(const OpenEdits&) = delete;
    OpenEdits& operator=(const OpenEdits&) = delete;

    bool anyOpen(Blocks blocks) const;
    bool anyOpen(Permits permits) const;
    // Whether every open edit that keeps `blocks` out lets `permits` through
    // (true when none keeps them out).
    bool onlyOpenPermitting(Blocks blocks, Permits permits) const;
    // Told whenever an edit opens or closes: what the gates answer may have
    // changed (views that show commands as enabled read them again).
    Signal& changed() { return changed_; }
    // The names of the open edits, in the order their states were made.
    std::vector<std::string_view> openNames() const;

    // Settles the kinds that name the moment, lowest settleOrder first;
    // false as soon as one refuses (the rest stay as they are).
    bool settle(EditorSession& session, Settle moment);

    // The first open edit's preview frame for the layer.
    std::optional<LayerTransform> previewFrame(const EditorSession& session, const Uuid& layerID) const;

private:
    friend class OpenEditBase;
    std::vector<OpenEditBase*> edits_;
    std::function<void()> closed_;
    Signal changed_;
};

} // namespace lv
