// TIFF through libtiff, opened over the bytes in memory with a cap on every
// single allocation libtiff makes (absurd tag counts and strip tables fail
// there) and with its messages kept to this decode.
//
// 8- and 16-bit grey, RGB and CMYK pictures (strips or tiles, planes
// interleaved or separate, with or without alpha) are read sample by sample so
// that 16-bit data and ICC profiles are honoured; every other kind goes
// through libtiff's RGBA reader, told not to reorient anything, because the
// orientation is applied once, afterwards, like every other format's.

#include "detail/CodecInternal.h"
#include "platform/base/CheckedMath.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace lv::codec::detail {

namespace {

// 256 MiB, the limit given to libtiff for one allocation; `RawBuffer` allows four times as much, 1
// GiB.
constexpr tmsize_t maxSingleAllocation = tmsize_t(256) << 20;
constexpr int maxSamplesPerPixel = 16;

// The state behind libtiff's callbacks: the input, a read position and the last error text. It is
// passed as a raw pointer, so it has to outlive the TIFF handle.
struct MemoryFile {
    std::span<const uint8_t> bytes;
    uint64_t position = 0;
    std::string lastError; // the one closest to a failure
};

// Returns a short count near the end and 0 at or past it. With 10 bytes and position 8, a request
// for 4 copies 2 and moves to 10. The position test comes first so that the subtraction cannot
// wrap.
tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

// libtiff insists on a write callback even when opening for reading; this one accepts nothing.
tmsize_t writeMemory(thandle_t, void*, tmsize_t) { return 0; }

// Seeking past the end is allowed, and the next read then returns 0. Only a sum that overflows is
// refused, leaving the position unchanged.
toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    else if (whence == SEEK_END) base = file->bytes.size();
    const auto target = checkedAddU(base, offset);
    if (!target) return static_cast<toff_t>(-1);
    file->position = *target;
    return *target;
}

// Nothing to release: the bytes belong to the caller of `decodeTiff`.
int closeMemory(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }

// Presents the caller's buffer as a mapped file, so libtiff can read it in place instead of going
// through `readMemory`. The buffer must stay alive until the handle is closed.
int mapMemory(thandle_t handle, void** base, toff_t* size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<uint8_t*>(file->bytes.data()); // libtiff only reads a read-only mapping
    *size = file->bytes.size();
    return 1;
}
void unmapMemory(thandle_t, void*, toff_t) {}

// Each message replaces the one before it, cut to 511 characters. Returning 1 marks it handled, so
// libtiff does not pass it on to its global handler.
int keepError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* file = static_cast<MemoryFile*>(user);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    // Building the string can throw, and an exception must not unwind through libtiff's C frames;
    // on failure the earlier message is kept.
    try {
        file->lastError = std::string(module ? module : "TIFF") + ": " + text;
    } catch (...) {
    }
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const
    {
        if (tif) TIFFClose(tif);
    }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// A buffer that is not zeroed: libtiff fills what it decodes, and a damaged
// file that stops early leaves the rest of its pages untouched.
struct RawBuffer {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    // Refuses zero and more than 1 GiB, and reports exhausted memory as false instead of throwing.
    // The contents are uninitialised, so readers must check how much libtiff decoded before using
    // them.
    bool allocate(uint64_t bytes)
    {
        if (bytes == 0 || bytes > uint64_t(maxSingleAllocation) * 4) return false;
        data.reset(new (std::nothrow) uint8_t[bytes]);
        size = data ? bytes : 0;
        return static_cast<bool>(data);
    }
};

// The tags that decide how the picture is read. `extraTypes` and `icc` point into memory owned by
// the open TIFF handle, so they are valid only while it is open.
struct TiffPicture {
    uint32_t width = 0, height = 0;
    uint16_t samplesPerPixel = 1, bitsPerSample = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    uint16_t inkSet = INKSET_CMYK;
    uint16_t extraCount = 0;
    const uint16_t* extraTypes = nullptr;
    std::span<const uint8_t> icc;
};

// Copies the colour samples and the first extra sample (alpha) of one row out
// of `samplesPerPixel`-wide pixels into the converter's layout.
void gatherRow(const uint8_t* src, size_t srcPixelStep, uint8_t* dst, const SourceLayout& layout, uint32_t width,
               bool invert)
{
    // This count includes alpha when the layout has it, and `srcPixelStep` must be at least
    // `keepBytes`. For 8-bit RGB with two extra samples the step is 5 and 4 bytes are kept,
    // dropping the second extra.
    const int keep = layout.samplesPerPixel();
    const int bytes = layout.bitsPerSample / 8;
    const size_t keepBytes = size_t(keep) * bytes;
    for (uint32_t x = 0; x < width; ++x, src += srcPixelStep, dst += keepBytes) std::memcpy(dst, src, keepBytes);
    if (!invert) return;
    // White-is-zero grey: only the grey sample turns over, not alpha.
    dst -= keepBytes * width;
    for (uint32_t x = 0; x < width; ++x, dst += keepBytes) {
        if (bytes == 1) {
            dst[0] = static_cast<uint8_t>(255 - dst[0]);
        } else {
            // The 16-bit sample is copied in and out with `memcpy` because a byte row gives no
            // alignment guarantee.
            uint16_t v;
            std::memcpy(&v, dst, 2);
            v = static_cast<uint16_t>(65535 - v);
            std::memcpy(dst, &v, 2);
        }
    }
}

// Reads 8- or 16-bit samples into `out` by one of two routes: interleaved strips row by row,
// everything else through a band of whole rows assembled from tiles or single-plane strips. Both
// end in `gatherRow` and then the converter. The caller must already have checked that the file
// has at least as many samples per pixel as `layout`.
Expected<void, CodecError> readSamples(TIFF* tif, const TiffPicture& p, const SourceLayout& layout,
                                       const PixelConverter& converter, gfx::MutablePixelView out, MemoryFile& file)
{
    const int bytes = p.bitsPerSample / 8;
    const bool invert = p.photometric == PHOTOMETRIC_MINISWHITE;
    // With separate planes just the colour planes and the first extra one are visited; further
    // planes are never decoded.
    const int planes = p.planar == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel() : 1;
    // The distance between neighbouring pixels in what libtiff returns. For 16-bit RGB with alpha
    // it is 8 bytes interleaved, but 2 when each plane is stored apart.
    const size_t filePixelStep = p.planar == PLANARCONFIG_SEPARATE ? size_t(bytes) : size_t(p.samplesPerPixel) * bytes;
    std::vector<uint8_t> row(size_t(p.width) * layout.bytesPerPixel());
    auto failed = [&](const char* what) { return unreadable(file.lastError.empty() ? what : file.lastError); };

    const bool tiled = TIFFIsTiled(tif);
    if (!tiled && planes == 1) {
        // Interleaved strips are read a row at a time, so that a file written
        // as one huge strip needs no strip-sized buffer.
        const tmsize_t lineBytes = TIFFScanlineSize(tif);
        // `gatherRow` steps through `width` whole pixels, so a shorter scanline would make it read
        // beyond the buffer.
        if (lineBytes <= 0 || size_t(lineBytes) < size_t(p.width) * filePixelStep) return failed("TIFF: bad row size");
        RawBuffer line;
        if (!line.allocate(uint64_t(lineBytes))) return unreadable("TIFF: row too large");
        // Rows are requested strictly from top to bottom, since compressed strips can only be
        // decoded in sequence.
        for (uint32_t y = 0; y < p.height; ++y) {
            if (TIFFReadScanline(tif, line.data.get(), y, 0) < 0) return failed("TIFF: damaged picture data");
            gatherRow(line.data.get(), filePixelStep, row.data(), layout, p.width, invert);
            converter.convertRow(row.data(), out.row(static_cast<int>(y)), out.width);
        }
        return {};
    }

    // Otherwise libtiff decodes whole units: tiles, or strips of one plane.
    uint32_t unitWidth = p.width, unitHeight = 0;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &unitWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unitHeight);
        if (unitWidth == 0 || unitHeight == 0) return unreadable("TIFF: no tile size");
    } else {
        uint32_t rowsPerStrip = p.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // A missing tag defaults to a huge value meaning one strip for the whole picture, so it is
        // cut down to the height; 0 is raised to 1 so that the band loop advances.
        unitHeight = std::clamp<uint32_t>(rowsPerStrip, 1, p.height);
    }
    const tmsize_t unitBytes = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (unitBytes <= 0) return failed("TIFF: bad strip or tile size");
    // Bytes in one full row of a unit, padding columns of edge tiles included: a 256-pixel-wide
    // tile of interleaved 8-bit RGB has 768.
    const size_t unitRowBytes = (p.planar == PLANARCONFIG_SEPARATE ? size_t(1) : size_t(p.samplesPerPixel)) *
                                bytes * unitWidth;
    if (size_t(unitBytes) < unitRowBytes * unitHeight) return unreadable("TIFF: strips shorter than their rows");

    // One band of whole rows in file sample order, filled unit by unit.
    const uint32_t bandHeight = unitHeight;
    // Interleaved bands keep all the file's samples, while bands built from planes hold just the
    // kept ones. 8-bit RGB with two extras takes 5 bytes per pixel in the first case and 4 in the
    // second.
    const size_t bandPixelStep = size_t(planes > 1 ? layout.samplesPerPixel() : p.samplesPerPixel) * bytes;
    RawBuffer unit, band;
    if (!unit.allocate(uint64_t(unitBytes))) return unreadable("TIFF: strip or tile too large");
    const auto bandBytes = checkedMulU(uint64_t(p.width) * bandPixelStep, bandHeight);
    if (!bandBytes || !band.allocate(*bandBytes)) return unreadable("TIFF: strip or tile too large");
    const size_t bandRowBytes = size_t(p.width) * bandPixelStep;

    for (uint32_t y0 = 0; y0 < p.height; y0 += bandHeight) {
        // The last band may be shorter: 300 rows in units of 256 give bands of 256 and 44.
        const uint32_t rows = std::min(bandHeight, p.height - y0);
        for (uint32_t x0 = 0; x0 < p.width; x0 += unitWidth) {
            // Tiles at the right edge reach past the picture, so only the visible columns are
            // copied: at width 1000 with 256-pixel tiles, the fourth starts at 768 and gives 232.
            const uint32_t cols = std::min(unitWidth, p.width - x0);
            for (int plane = 0; plane < planes; ++plane) {
                tmsize_t got;
                if (tiled) {
                    got = TIFFReadTile(tif, unit.data.get(), x0, y0, 0, static_cast<uint16_t>(plane));
                } else {
                    const uint32_t strip = TIFFComputeStrip(tif, y0, static_cast<uint16_t>(plane));
                    // The strip index depends on the plane as well as the row, because each plane
                    // has its own run of strips.
                    got = TIFFReadEncodedStrip(tif, strip, unit.data.get(), unitBytes);
                }
                // A final strip can decode to fewer bytes than a full one, so only what is copied
                // is required: every needed row but the last in full, and the last up to its
                // visible columns. This also keeps uninitialised buffer contents out of the
                // picture.
                if (got < 0 || size_t(got) < unitRowBytes * (rows - 1) + size_t(cols) * filePixelStep)
                    return failed("TIFF: damaged picture data");
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint8_t* src = unit.data.get() + unitRowBytes * r;
                    uint8_t* dst = band.data.get() + bandRowBytes * r + size_t(x0) * bandPixelStep;
                    if (planes == 1) {
                        std::memcpy(dst, src, size_t(cols) * bandPixelStep);
                    } else {
                        // Interleaves the planes: each starts at its own sample offset and then
                        // steps a whole band pixel, so plane 2 of 8-bit RGB fills bytes 2, 5, 8
                        // and so on.
                        dst += size_t(plane) * bytes;
                        for (uint32_t x = 0; x < cols; ++x, src += bytes, dst += bandPixelStep) std::memcpy(dst, src, bytes);
                    }
                }
            }
        }
        for (uint32_t r = 0; r < rows; ++r) {
            gatherRow(band.data.get() + bandRowBytes * r, bandPixelStep, row.data(), layout, p.width, invert);
            converter.convertRow(row.data(), out.row(static_cast<int>(y0 + r)), out.width);
        }
    }
    return {};
}

// The route for kinds `readSamples` does not take, such as palettes, 1-bit pictures and other
// colour models, as far as libtiff supports them. The ICC profile is not applied here.
Expected<void, CodecError> readThroughRgba(TIFF* tif, gfx::MutablePixelView out, MemoryFile& file)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) return unreadable(std::string("TIFF: ") + message);
    TIFFRGBAImage image{};
    // The 1 asks libtiff to stop at the first read error rather than carry on with a partly filled
    // picture.
    if (!TIFFRGBAImageBegin(&image, tif, 1, message)) return unreadable(std::string("TIFF: ") + message);
    // Rows in file order: the orientation is applied later, once.
    image.req_orientation = ORIENTATION_TOPLEFT;
    // With the requested and the actual orientation equal, libtiff has nothing to flip.
    image.orientation = ORIENTATION_TOPLEFT;
    // libtiff writes `width` pixels per row with no gap, which fits because `allocatePixels`
    // returns tightly packed rows.
    auto* raster = reinterpret_cast<uint32_t*>(out.data);
    const int ok = TIFFRGBAImageGet(&image, raster, static_cast<uint32_t>(out.width), static_cast<uint32_t>(out.height));
    TIFFRGBAImageEnd(&image);
    if (!ok) return unreadable(file.lastError.empty() ? "TIFF: damaged picture data" : file.lastError);
    // libtiff packs each pixel as A<<24 | B<<16 | G<<8 | R, which on a
    // little-endian machine is our byte order R, G, B, A, premultiplied.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "TIFF RGBA packing assumes little-endian");
    return {};
}

} // namespace

// Opens the bytes, reads the tags, checks the size, allocates the output and then picks one of the
// two readers. The orientation is only reported in the result, not applied to the pixels.
Expected<RawDecode, CodecError> decodeTiff(std::span<const uint8_t> bytes, const DecodeOptions& options)
{
    // Declared before `tif` so that it is destroyed after it: closing the handle can still call
    // back into this object.
    MemoryFile file;
    file.bytes = bytes;
    TIFFOpenOptions* openOptions = TIFFOpenOptionsAlloc();
    if (!openOptions) return unreadable("TIFF: out of memory");
    TIFFOpenOptionsSetMaxSingleMemAlloc(openOptions, maxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions, keepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions, dropWarning, &file);
    TiffHandle tif(TIFFClientOpenExt("picture", "r", &file, readMemory, writeMemory, seekMemory, closeMemory,
                                     sizeOfMemory, mapMemory, unmapMemory, openOptions));
    // libtiff has copied the settings by now, so the options can go whether or not opening
    // succeeded.
    TIFFOpenOptionsFree(openOptions);
    if (!tif) return unreadable(file.lastError.empty() ? "TIFF: not readable" : file.lastError);

    TiffPicture p;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &p.width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &p.height))
        return unreadable("TIFF: no picture size");
    // Must come before any buffer sized from the header. It also rejects zero sides, which the
    // strip arithmetic in `readSamples` relies on.
    if (auto size = checkHeaderSize(p.width, p.height, options.limits); !size) return unexpected(size.error());
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &p.orientation);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_INKSET, &p.inkSet);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &p.extraCount, &p.extraTypes);
    // Without the tag the kind is inferred from the sample count: three or more are taken as RGB,
    // fewer as grey with black at zero.
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &p.photometric))
        p.photometric = p.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    {
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &length, &data) && data) p.icc = {data, length};
    }
    // The mode has to be set before any data is read. Relabelling the picture as RGB then lets it
    // qualify for the sample reader below.
    if (p.photometric == PHOTOMETRIC_YCBCR && p.compression == COMPRESSION_JPEG) {
        // libtiff's JPEG codec turns YCbCr into RGB for us.
        TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        p.photometric = PHOTOMETRIC_RGB;
    }

    auto pixels = allocatePixels(p.width, p.height);
    if (!pixels) return unexpected(pixels.error());

    SourceLayout layout;
    int colors = 0;
    switch (p.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: layout.model = ColorModel::gray; colors = 1; break;
    case PHOTOMETRIC_RGB: layout.model = ColorModel::rgb; colors = 3; break;
    case PHOTOMETRIC_SEPARATED:
        layout.model = ColorModel::cmyk;
        // Separated inks other than CMYK have no matching colour model here, so 0 sends them to
        // the RGBA reader.
        colors = p.inkSet == INKSET_CMYK ? 4 : 0;
        break;
    default: colors = 0; break;
    }
    // The sample reader handles whole-byte unsigned samples only. The test also guarantees that
    // every colour channel exists in the file, so `gatherRow` never reads beyond a pixel.
    const bool native = colors > 0 && (p.bitsPerSample == 8 || p.bitsPerSample == 16) &&
                        p.sampleFormat == SAMPLEFORMAT_UINT && p.samplesPerPixel >= colors &&
                        p.samplesPerPixel <= maxSamplesPerPixel;
    if (native) {
        layout.bitsPerSample = p.bitsPerSample;
        if (p.samplesPerPixel > colors) {
            // Only the first extra sample serves as alpha. If its type is missing or anything but
            // associated, it is treated as straight, and the converter then premultiplies it.
            const uint16_t type = p.extraCount > 0 && p.extraTypes ? p.extraTypes[0] : EXTRASAMPLE_UNASSALPHA;
            layout.alpha = type == EXTRASAMPLE_ASSOCALPHA ? AlphaKind::premultiplied : AlphaKind::straight;
        }
        const auto converter = PixelConverter::make(layout, p.icc);
        if (auto read = readSamples(tif.get(), p, layout, converter, pixels->mutableView(), file); !read)
            return unexpected(read.error());
    } else if (auto read = readThroughRgba(tif.get(), pixels->mutableView(), file); !read) {
        return unexpected(read.error());
    }

    RawDecode result;
    result.pixels = std::move(*pixels);
    // Values outside 1 to 8 are treated as upright instead of failing the decode.
    result.orientation = p.orientation >= 1 && p.orientation <= 8 ? p.orientation : 1;
    result.fullWidth = p.width;
    result.fullHeight = p.height;
    return result;
}

} // namespace lv::codec::detail
