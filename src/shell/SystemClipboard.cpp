/*
 * Puts copied pixels or layers on Qt's clipboard and reads pictures back from it. Each write
 * replaces the whole contents with one data object holding both the payload and its token, so the
 * two can't drift apart. Nothing is cached: a read asks the clipboard again and sees whatever
 * another program has put there since.
 */
#include "shell/SystemClipboard.h"

#include "selection/PixelClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace lv {

namespace {

// The types under which the program writes what only it reads back.
constexpr const char* layersType = "application/x-com.lithovanta.copied-layer";
constexpr const char* tokenType = "application/x-com.lithovanta.copy-token";

class QtClipboard final : public ClipboardAccess {
public:
    void writePixels(std::vector<uint8_t> png, const std::string& token) override
    {
        auto* data = new QMimeData; // the clipboard takes it over
        data->setData("image/png", QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
        data->setData(tokenType, QByteArray::fromStdString(token));
        QGuiApplication::clipboard()->setMimeData(data);
    }

    void writeLayers(std::string payload, const std::string& token) override
    {
        // No picture type is set here, so copied layers don't make hasPicture() true.
        auto* data = new QMimeData;
        data->setData(layersType, QByteArray::fromStdString(payload));
        data->setData(tokenType, QByteArray::fromStdString(token));
        QGuiApplication::clipboard()->setMimeData(data);
    }

    // An empty result means the current contents carry no token, as after a copy in another
    // program.
    std::optional<std::string> token() const override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasFormat(tokenType)) return std::nullopt;
        return data->data(tokenType).toStdString();
    }

    std::optional<std::vector<uint8_t>> pictureBytes(uint64_t maxBytes) const override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return std::nullopt;
        // Encoded pictures in formats our decoder reads, PNG first; their
        // sizes are judged from the bytes before anything is decoded.
        for (const char* type : {"image/png", "image/jpeg", "image/tiff"}) {
            if (!data->hasFormat(type)) continue;
            const QByteArray bytes = data->data(type);
            // The first type present decides: with a PNG of 1001 bytes and a limit of 1000 the
            // result is empty, even if a JPEG is offered too.
            if (bytes.isEmpty() || uint64_t(bytes.size()) > maxBytes) return std::nullopt;
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        }
        return std::nullopt;
    }

    // Looks at the types only, so pictureBytes() may still come back empty when this is true.
    bool hasPicture() const override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && (data->hasFormat("image/png") || data->hasFormat("image/jpeg") || data->hasFormat("image/tiff"));
    }
};

} // namespace

std::shared_ptr<ClipboardAccess> makeSystemClipboard() { return std::make_shared<QtClipboard>(); }

} // namespace lv
