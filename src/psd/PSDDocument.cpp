// The document: header, image resources, layer section and channel data.
#include "detail/PSDReaderSteps.h"

#include <algorithm>
#include <fstream>

namespace lv::psd {

namespace {

constexpr int64_t maxCanvasSide = 30000;
constexpr int64_t maxCanvasPixels = 200'000'000;

double readResolution(Cursor& c)
{
    const int64_t length = c.readUInt32();
    const int64_t sectionEnd = saturatingEnd(c.position(), length);
    double resolution = 72;
    while (sectionEnd - c.position() >= 12) {
        if (c.readASCII(4) != "8BIM") break;
        const uint16_t id = c.readUInt16();
        const uint8_t nameLength = c.readByte();
        c.skip(nameLength + (nameLength % 2 == 0 ? 1 : 0));
        const int64_t size = c.readUInt32();
        if (id == 1005 && size >= 4) {
            c.require(4);
            const double r = loadU32(c.data().data() + c.position()) / 65536.0;
            resolution = r < 1 ? 72 : std::min(r, 9600.0);
        }
        // Past the data, tested against the file by the next read only.
        c.setPosition(saturatingEnd(c.position(), size + size % 2));
    }
    c.setPosition(sectionEnd);
    return resolution;
}

PSDDocument read(Cursor& c, PSDReadOptions options)
{
    options.pixelBudget = std::max<int64_t>(options.pixelBudget, 0); // a negative budget fits nothing
    const PSDHeader header = readHeader(c);
    const bool isPSB = header.isPSB;
    const int64_t width = header.width, height = header.height;

    c.skip(c.readUInt32()); // colour mode data

    PSDDocument doc;
    doc.width = int(width);
    doc.height = int(height);
    doc.resolution = readResolution(c);

    const int64_t sectionLength = readSectionLength(c, isPSB);
    const int64_t sectionEnd = saturatingEnd(c.position(), sectionLength);
    if (sectionLength < 4) return doc;

    readSectionLength(c, isPSB); // layer information length, not used
    const int64_t count = std::abs(int64_t(c.readInt16()));
    if (count > maxLayers) throw PSDError::tooLarge(0);

    std::vector<RawLayer> layers;
    layers.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) layers.push_back(readLayerRecord(c, isPSB));

    if (!fitsPixelBudget(layers, options.pixelBudget)) {
        for (RawLayer& layer : layers) layer.cropToCanvas(width, height);
        if (!fitsPixelBudget(layers, options.pixelBudget)) throw PSDError::tooLarge(0);
    }

    int64_t used = 0;
    for (RawLayer& layer : layers) {
        readChannelImages(c, layer, options.pixelBudget - used, isPSB);
        if (layer.image) used += int64_t(layer.image->width()) * layer.image->height();
        if (layer.maskImage) used += int64_t(layer.maskImage->width()) * layer.maskImage->height();
    }
    c.setPosition(sectionEnd);

    int64_t remaining = options.pixelBudget - used;
    doc.records = makeRecords(layers, remaining, double(width), double(height));
    return doc;
}

} // namespace

PSDHeader readHeader(Cursor& c)
{
    if (c.size() < 4) throw PSDError::truncated();
    if (c.readASCII(4) != "8BPS") throw PSDError{PSDError::Code::notPhotoshop};
    const uint16_t version = c.readUInt16();
    if (version != 1 && version != 2) throw PSDError{PSDError::Code::unsupportedVersion};
    PSDHeader header;
    header.isPSB = version == 2;
    c.skip(6);
    header.channels = c.readUInt16();
    header.height = c.readUInt32();
    header.width = c.readUInt32();
    const uint16_t depth = c.readUInt16(), colorMode = c.readUInt16();
    const int64_t width = header.width, height = header.height;
    if (width < 1 || width > maxCanvasSide || height < 1 || height > maxCanvasSide || width * height > maxCanvasPixels)
        throw PSDError::tooLarge(0);
    if (depth != 8) throw PSDError{PSDError::Code::unsupportedDepth};
    if (colorMode != 3) throw PSDError{PSDError::Code::unsupportedColorMode};
    return header;
}

int64_t readSectionLength(Cursor& c, bool isPSB)
{
    const int64_t length = isPSB ? c.readUInt64() : int64_t(c.readUInt32());
    if (length < 0) throw PSDError::tooLarge(0);
    return length;
}

bool hasPSDSignature(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    char bytes[4] = {};
    in.read(bytes, 4);
    return in.gcount() == 4 && std::string_view(bytes, 4) == "8BPS";
}

Expected<PSDDocument, PSDError> readDocument(std::span<const uint8_t> file, const PSDReadOptions& options)
{
    try {
        Cursor c(file);
        return read(c, options);
    } catch (PSDError e) {
        if (e.code == PSDError::Code::tooLarge) e.memoryBudgetBytes = options.memoryBudgetBytes;
        return unexpected(e);
    } catch (const std::bad_alloc&) {
        return unexpected(PSDError::tooLarge(options.memoryBudgetBytes));
    }
}

} // namespace lv::psd
