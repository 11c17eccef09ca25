/*
 * Turns a drag's contents into files and imports them. droppedItems lists file paths or takes
 * picture data out of the drag; importDroppedItems then writes such data to temporary drop
 * folders, passes all paths to the receiver or the normal import, and deletes the copies
 * afterwards. Folder names carry the process id, by which a later run recognises and removes
 * folders left behind by processes that have ended.
 */
#include "import/DroppedItems.h"

#include "import/ImportImages.h"
#include "import/ImportState.h"
#include "import/ImportWorkers.h"
#include "platform/system/Await.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <array>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <string_view>

#include <signal.h>
#include <unistd.h>

namespace lv {

namespace {

// Shared by makeDropFolder and the sweep, which must agree on the name: prefix, process id, dash,
// random id.
constexpr std::string_view dropFolderPrefix = "lithovanta-drop-";

// The picture types tried, in order, with the extension of their copies.
struct PictureType {
    const char* mimeType;
    const char* extension;
};
// Order is preference: a drag offering both PNG and TIFF is taken as PNG.
constexpr std::array<PictureType, 7> pictureTypes = {{
    {"image/png", "png"},
    {"image/jpeg", "jpeg"},
    {"image/heic", "heic"},
    {"image/tiff", "tiff"},
    {"image/vnd.adobe.photoshop", "psd"},
    {"image/vnd.adobe.photoshop-large", "psb"},
    {"image/x-dcraw", "dng"},
}};

std::string preferredExtension(const QString& mimeType)
{
    // A type the MIME database has no suffix for falls back to png.
    const QString suffix = QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix();
    return suffix.isEmpty() ? std::string("png") : suffix.toStdString();
}

std::vector<uint8_t> bytesOf(const QByteArray& data) { return {data.begin(), data.end()}; }

// Tries the known types first, then the first other image format the drag lists, and last an image
// object, which has to be encoded. The first match ends the search.
std::optional<DroppedItem> pictureItem(const QMimeData& data)
{
    DroppedItem item;
    for (const PictureType& type : pictureTypes)
        if (data.hasFormat(type.mimeType)) {
            item.data = bytesOf(data.data(type.mimeType));
            item.extension = type.extension;
            return item;
        }
    for (const QString& format : data.formats())
        if (format.startsWith(QLatin1String("image/"))) {
            item.data = bytesOf(data.data(format));
            item.extension = preferredExtension(format);
            return item;
        }
    if (data.hasImage()) {
        // A picture the drag holds as an image object: saved as PNG.
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            item.data = bytesOf(png);
            item.extension = "png";
            return item;
        }
    }
    return std::nullopt;
}

// Writes the item's data into a new drop folder; none when it cannot.
std::optional<std::filesystem::path> writeCopy(const DroppedItem& item)
{
    std::error_code failure;
    const std::filesystem::path folder = makeDropFolder();
    std::filesystem::create_directories(folder, failure);
    if (failure) return std::nullopt;
    const std::filesystem::path file = folder / (item.baseName + "." + item.extension);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(item.data.data()), std::streamsize(item.data.size()));
    // Closed before the test because buffered data may be written only now, so a full disk may not
    // show until this point.
    out.close();
    if (!out) {
        // Takes the whole folder away, so a failed write leaves no partial copy.
        std::filesystem::remove_all(folder, failure);
        return std::nullopt;
    }
    return file;
}

// Signal 0 delivers nothing and only asks whether the process exists. EPERM means it does but may
// not be signalled, so it counts as running.
bool processRuns(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

} // namespace

std::vector<DroppedItem> droppedItems(const QMimeData& data)
{
    std::vector<DroppedItem> items;
    // URLs take precedence over picture data in the same drag, so a dragged file is imported
    // itself and not a rendering of it.
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            DroppedItem item;
            // A URL that is not a local file still adds an item, with neither path nor data, which
            // the import later counts as unreadable.
            if (url.isLocalFile()) item.file = std::filesystem::path(url.toLocalFile().toStdString());
            items.push_back(std::move(item));
        }
        return items;
    }
    // Without a usable picture an empty item goes in, so the drop ends in a message and not in
    // silence.
    if (auto picture = pictureItem(data)) items.push_back(std::move(*picture));
    else items.push_back(DroppedItem{});
    return items;
}

// Only builds the path; writeCopy creates the folder. The random id keeps several drops of one
// process apart.
std::filesystem::path makeDropFolder()
{
    std::error_code failure;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(failure);
    if (failure) temporary = "/tmp";
    return temporary / (std::string(dropFolderPrefix) + std::to_string(::getpid()) + "-" + Uuid::random().toString());
}

void sweepStaleDropFolders()
{
    std::error_code failure;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(failure);
    if (failure) return;
    for (const auto& entry : std::filesystem::directory_iterator(temporary, failure)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(dropFolderPrefix) || !entry.is_directory(failure)) continue;
        const std::string rest = name.substr(dropFolderPrefix.size());
        const size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        // The number must end exactly at the first dash: "812-" followed by an id passes as 812,
        // while "81x-" is left alone as not one of ours.
        if (end != rest.c_str() + dash || pid <= 0) continue;
        // Folders of this or another running process may still be in use by an import.
        if (pid == long(::getpid()) || processRuns(pid)) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

QCoro::Task<> importDroppedItems(EditorSession& session, std::vector<DroppedItem> items,
                                 std::optional<gfx::Point> point, DropReceiver receiver)
{
    static std::once_flag swept;
    std::call_once(swept, sweepStaleDropFolders);

    // Copied before the first suspension, since the session may be gone when the coroutine
    // resumes. The shared flag outlives it and is checked before the session is used again.
    const std::shared_ptr<bool> alive = importState(session).alive;
    std::vector<std::filesystem::path> files, copies;
    bool unreadable = false;
    for (DroppedItem& item : items) {
        if (item.file) {
            files.push_back(*item.file);
            continue;
        }
        std::optional<std::filesystem::path> copy;
        if (!item.data.empty()) {
            // Writing happens on the worker. The item is moved into the task and must not be read
            // after this line.
            auto copying = runOn(imageImporterWorker(), [item = std::move(item)] { return writeCopy(item); });
            copy = co_await copying;
        }
        if (copy) {
            files.push_back(*copy);
            copies.push_back(*copy);
        } else {
            unreadable = true;
        }
    }

    // A receiver replaces the normal import and gets the same paths. It is called even when no
    // item could be read, so it has to cope with an empty list.
    if (receiver) co_await receiver(files, point);
    else if (*alive) co_await importImages(session, files, point);

    // The copies were only there for the import.
    for (const std::filesystem::path& copy : copies) {
        std::error_code ignored;
        // Runs only after the awaited import or receiver has finished, so neither may rely on a
        // copy's path later. Each copy has a folder to itself, which makes removing the parent
        // enough.
        std::filesystem::remove_all(copy.parent_path(), ignored);
    }
    if (!unreadable || !*alive) co_return;
    ImportState& imports = importState(session);
    const auto& current = imports.importError.get();
    // The import may have set an error of its own, so this message is added after a blank line and
    // does not replace it.
    imports.importError.set(current ? *current + "\n\n" + unreadableDropMessage : std::string(unreadableDropMessage));
}

} // namespace lv
