#pragma once
// Copy, Copy Merged, Cut and Paste of pixels, Duplicate Layer / Layer via
// Copy. The system clipboard is reached through a small adapter: pixels go
// there as PNG, layer copies as a payload of our own type, and every write
// of ours carries a random token in place of a change count; a record of
// this tab counts only while the clipboard still holds its token. Pasted
// pictures are untrusted: their size is read from the header first and a
// picture too large for a layer or the pixel budget is refused.

#include "model/CanvasDocument.h"
#include "platform/base/Expected.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "session/CommandOutcome.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv {

class EditorSession;
struct ImageLayer;

// The system clipboard as the program uses it. Each write replaces
// everything the clipboard held.
class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    virtual void writePixels(std::vector<uint8_t> png, const std::string& token) = 0;
    virtual void writeLayers(std::string payload, const std::string& token) = 0;
    // The token of our last write while the clipboard still holds it.
    virtual std::optional<std::string> token() const = 0;
    // A picture's encoded bytes (PNG preferred), at most maxBytes; none when
    // the clipboard holds no picture or a larger one.
    virtual std::optional<std::vector<uint8_t>> pictureBytes(uint64_t maxBytes) const = 0;
    virtual bool hasPicture() const = 0;
};

// The clipboard every tab uses: in memory until the application installs
// the system's.
ClipboardAccess& systemClipboard();
void setSystemClipboard(std::shared_ptr<ClipboardAccess> clipboard);

// The clipboard in memory: what tests and a program without a display use.
class MemoryClipboard final : public ClipboardAccess {
public:
    void writePixels(std::vector<uint8_t> png, const std::string& token) override;
    void writeLayers(std::string payload, const std::string& token) override;
    std::optional<std::string> token() const override { return token_; }
    std::optional<std::vector<uint8_t>> pictureBytes(uint64_t maxBytes) const override;
    bool hasPicture() const override { return !picture_.empty(); }
    // Another program writes a picture (or text: an empty vector).
    void writeForeign(std::vector<uint8_t> picture);
    const std::vector<uint8_t>& picture() const { return picture_; }
    const std::string& layers() const { return layers_; }

private:
    std::vector<uint8_t> picture_;
    std::string layers_;
    std::optional<std::string> token_;
};

// What this tab last put on the clipboard.
struct PixelClipboard {
    gfx::ImageRef image;
    gfx::Point origin;
    std::string token;
};
struct CopiedLayer {
    std::vector<Uuid> ids;
    std::string token;
};
struct ClipboardState {
    std::optional<PixelClipboard> pixels;
    std::optional<CopiedLayer> layers;
};
ClipboardState& clipboardState(EditorSession& session);

// The largest encoded picture read from the clipboard.
inline constexpr uint64_t maxClipboardBytes = 512ull << 20;

// ---- Copying ----
// The integral rectangle of the selection grown by its feather's reach (the
// canvas without a selection), cut to the canvas; none when it misses it.
std::optional<gfx::IntRect> selectionPixelBounds(const EditorSession& session);
struct SelectedPixels {
    gfx::ImageRef image;
    gfx::IntRect rect; // in the document
};
// The layer's own pixels (or its mask's values as opaque gray) inside the
// selection, at one pixel a document pixel; none when there is nothing to take.
Expected<std::optional<SelectedPixels>, std::string> renderSelectedPixels(const EditorSession& session,
                                                                         const ImageLayer& layer, bool mask);
bool canCopyPixels(const EditorSession& session);
bool shouldCopyLayers(const EditorSession& session);
bool canCopyMerged(const EditorSession& session);
// The selected layers and the active one without those nested in another of them.
std::vector<Uuid> selectedLayerTreeIDs(const EditorSession& session);
// Copy: nothing to do (the caller beeps) when there is nothing to copy;
// refused when the pixels cannot be drawn or encoded or the clipboard does
// not take them, which leaves the clipboard and both records as they were.
CommandOutcome copy(EditorSession& session);
// Puts the pixels on the clipboard and records them (and, with alsoLayers,
// the selected layer roots under the same token). The picture is encoded
// first; done only once the clipboard holds it.
CommandOutcome writePixels(EditorSession& session, const SelectedPixels& pixels, bool alsoLayers);
CommandOutcome copyMerged(EditorSession& session);
// Copy, then Clear of the selected pixels (its own undo step), only with a
// selection (else nothing to do); the pixels are cleared only once the
// clipboard holds them, and a failed copy's refusal is the answer.
QCoro::Task<CommandOutcome> cut(EditorSession& session);

// ---- Pasting ----
bool canPasteImage(const EditorSession& session);
// The tab's own copy where it was taken, else a picture from another
// program centred on the canvas ("Paste"); nothing to do (beep) when there
// is none, it cannot be read, or it is too large.
CommandOutcome pasteImage(EditorSession& session);
// The copied layers of this tab while the clipboard holds its token, those
// still in the document.
std::optional<std::vector<Uuid>> currentCopiedLayers(EditorSession& session);
// A new pixel layer above the active one, made active, the selection
// dropped; nothing to do (beep) at the layer limit or when the picture would
// bring the document over the pixel budget.
CommandOutcome insertPixelLayer(EditorSession& session, const gfx::ImageRef& image, gfx::Point origin,
                                const std::string& undoName);
// Duplicate Layer without a selection, Layer via Copy with one: refused when
// the pixels cannot be drawn, nothing to do (beep) when there are none to
// copy, ignored on a folder or with an empty selection.
CommandOutcome duplicateLayerOrSelection(EditorSession& session);

} // namespace lv
