#pragma once
// Files and pictures dropped on the editor or a tab. Each dropped item
// becomes a file: a local file as it lies, any other picture as a copy of its
// data in a folder of its own in the temporary directory. The files go to a
// receiver (the workspace, a project controller, or the session's import),
// and once it has finished the copies are removed again. Items that give no
// file are told once, after the import.

#include "platform/gfx/Geometry.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace lv {

class EditorSession;

// What the user is told when some dropped items gave no file.
inline constexpr const char* unreadableDropMessage =
    "Some dropped items couldn\u2019t be read. Drag JPEG, PNG, HEIC, TIFF, or Photoshop (PSD) files from Finder.";

// One dropped item as the drop offers it, taken from the drop's data at once
// (the data goes away after the drop event).
struct DroppedItem {
    std::optional<std::filesystem::path> file; // a local file
    std::vector<uint8_t> data;                 // else picture data to copy
    std::string extension;                     // of the copy, without the dot
    std::string baseName = "Dropped";          // of the copy

    bool isReadable() const { return file || !data.empty(); }
};

// The items of a drop: one per URL (a URL that is no local file is an
// unreadable item), or else one picture, of the first type the data holds of
// PNG, JPEG, HEIC, TIFF, Photoshop, large Photoshop, camera RAW and any other
// image type (a picture without a type is copied as PNG); data with neither
// is one unreadable item.
std::vector<DroppedItem> droppedItems(const QMimeData& data);

// Who receives the files: by default the session's own import.
using DropReceiver =
    std::function<QCoro::Task<>(std::vector<std::filesystem::path>, std::optional<gfx::Point>)>;

// Makes the files (copies on the importer worker), hands them to the receiver
// at `point` and waits for it, removes the copies, and adds the unreadable
// items' message, once, after any message of the import.
QCoro::Task<> importDroppedItems(EditorSession& session, std::vector<DroppedItem> items,
                                 std::optional<gfx::Point> point, DropReceiver receiver = {});

// The folder of a drop's copies: a new one in the temporary directory, named
// for this process so that a later start can tell leftovers from copies in use.
std::filesystem::path makeDropFolder();
// Removes the copy folders of processes that no longer run (a crash, or a
// kill, between copying and removing). Runs once per process on the first
// drop; the program may call it at start as well.
void sweepStaleDropFolders();

} // namespace lv
