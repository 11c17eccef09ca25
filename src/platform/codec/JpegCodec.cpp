// JPEG through libjpeg-turbo's libjpeg interface, which (unlike TurboJPEG)
// hands over the APP1 (EXIF) and APP2 (ICC) segments and lets us stop a decode
// on the first sign of damage.
//
// libjpeg reports fatal errors with longjmp. The functions that call it keep
// every object with a destructor in a state struct owned by their caller, so
// a jump never skips a destructor.

#include "detail/CodecInternal.h"
#include "platform/gfx/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace lv::codec::detail {

namespace {

// Real encoders write a dozen scans at most; thousands of tiny scans are a
// way to make a small file cost minutes.
constexpr int maxProgressiveScans = 500;
// Rows handed to libjpeg in one call, both reading and writing. The row pointer arrays and the row
// buffers in the state structs are sized by it.
constexpr int rowsPerCall = 16;

// libjpeg knows only the address of pub. The callbacks cast that address back to the whole struct,
// so pub must remain the first member.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The text is formatted before the jump, while the error's details are still in place, and is read
// by decodeJpeg or encodeJpeg afterwards. The jump lands at the setjmp in runJpegDecode or
// runJpegEncode, which then returns false.
[[noreturn]] void failJpeg(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings about damaged entropy data or a premature end stop the decode: the
// rest of the picture would be invented grey. Harmless oddities pass.
void onJpegMessage(j_common_ptr cinfo, int level)
{
    // libjpeg passes a negative level for warnings and zero or more for trace messages, which are
    // dropped here.
    if (level >= 0) return;
    switch (cinfo->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
        return;
    default:
        failJpeg(cinfo);
    }
}

// libjpeg calls this while it works, also inside jpeg_start_decompress, where it reads all scans
// of a progressive file. Scan 500 still passes and scan 501 stops the decode. The message goes
// into the same buffer as libjpeg's own errors, so it is reported the same way.
void onJpegProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > maxProgressiveScans) {
        auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", maxProgressiveScans);
        std::longjmp(err->jump, 1);
    }
}

// Has to run before the struct is created, since creation can already report an error, and the
// create calls keep the err pointer while clearing the other fields.
JpegErrorManager* installErrors(jpeg_common_struct* cinfo, JpegErrorManager& err)
{
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = failJpeg;
    err.pub.emit_message = onJpegMessage;
    err.message[0] = 0;
    return &err;
}

// Allocated on the heap by decodeJpeg, so what the steps stored before a longjmp can still be read
// after it; changed locals of the function calling setjmp would carry no such promise.
struct JpegDecodeState {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    jpeg_progress_mgr progress{};
    std::vector<uint8_t> icc;
    // One-byte grey rows waiting for their profile conversion; stays empty for other pictures.
    std::vector<uint8_t> rowBuffer;
    PixelConverter converter;
    gfx::Bitmap pixels;
    bool converted = false;     // rows were converted while reading
    // The pixels hold CMYK or profiled RGB that decodeJpeg must still convert once reading is
    // over.
    bool needsConversion = false;
    int orientation = 1;
    int64_t fullWidth = 0, fullHeight = 0;
    std::optional<CodecError> refusal; // a refusal of ours, not libjpeg's
};

// APP1 segments can carry other data, such as XMP, so those without the Exif header are passed
// over and the first with it decides. Without one the answer is 1, meaning already upright.
int orientationFromMarkers(j_decompress_ptr cinfo)
{
    static constexpr uint8_t exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, exifHeader, 6) != 0) continue;
        return exifOrientation({m->data + 6, m->data_length - 6});
    }
    return 1;
}

// The decode proper. libjpeg may longjmp out of it at any of its calls, so
// no object with a destructor lives across one: each is a member of the
// state or ends with its statement.
[[gnu::noinline]] bool decodeJpegSteps(JpegDecodeState& s, std::span<const uint8_t> bytes, const DecodeOptions& options)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from the caller's bytes without copying them, so they must outlive
    // the decode.
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // libjpeg discards these segments unless told to keep them before the header is read. 0xFFFF
    // is high enough to keep a segment of any length whole.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    // Set only now because jpeg_create_decompress clears the struct.
    s.progress.progress_monitor = onJpegProgress;
    cinfo.progress = &s.progress;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        s.refusal = CodecError{CodecError::Code::unreadable, "no picture in the file"};
        return false;
    }
    s.fullWidth = cinfo.image_width;
    s.fullHeight = cinfo.image_height;
    if (auto size = checkHeaderSize(s.fullWidth, s.fullHeight, options.limits); !size) {
        s.refusal = size.error();
        return false;
    }
    s.orientation = orientationFromMarkers(&cinfo);
    {
        // A profile can be split over several APP2 segments. libjpeg joins them in a block from
        // malloc, which the caller must release with free.
        JOCTET* icc = nullptr;
        unsigned int iccLength = 0;
        if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
            s.icc.assign(icc, icc + iccLength);
            std::free(icc);
        }
    }

    SourceLayout layout;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: layout.model = ColorModel::gray; break;
    // YCbCr counts as RGB because libjpeg converts it while decoding; YCCK likewise comes out as
    // CMYK.
    case JCS_YCbCr:
    case JCS_RGB: layout.model = ColorModel::rgb; layout.padded = true; break;
    case JCS_CMYK:
    case JCS_YCCK:
        layout.model = ColorModel::cmyk;
        // Adobe's encoders store CMYK as 255 − ink and say so with their marker.
        layout.invertedCmyk = cinfo.saw_Adobe_marker;
        break;
    default:
        s.refusal = CodecError{CodecError::Code::unreadable, "unknown JPEG colour space"};
        return false;
    }
    s.converter = PixelConverter::make(layout, s.icc);
    // Grey with a profile takes its own path: libjpeg delivers one byte per pixel, while the
    // picture needs four, so the rows pass through rowBuffer.
    const bool grayThroughProfile = layout.model == ColorModel::gray && s.converter.usesProfile();
    if (layout.model == ColorModel::cmyk) {
        // libjpeg does not turn CMYK into RGB, so this needs converting even without a profile.
        // Its four bytes per pixel fit the RGBA picture, where the conversion can later run in
        // place.
        cinfo.out_color_space = JCS_CMYK;
        s.needsConversion = true;
    } else if (grayThroughProfile) {
        cinfo.out_color_space = JCS_GRAYSCALE;
    } else {
        // libjpeg writes RGBA (grey replicated, alpha 255) straight into the picture.
        cinfo.out_color_space = JCS_EXT_RGBA;
        s.needsConversion = layout.model == ColorModel::rgb && s.converter.usesProfile();
    }

    if (options.reducedLongSide > 0) {
        const int64_t longSide = std::max(s.fullWidth, s.fullHeight);
        for (int m = 1; m <= 8; ++m) {
            // Takes the smallest m/8 whose result is long enough, rounding up. For a long side of
            // 4000 and a wish for 1000, m = 1 gives 500 and m = 2 gives 1000, so 2/8 is used. If
            // none is long enough, m = 8 keeps the full size.
            if ((longSide * m + 7) / 8 >= options.reducedLongSide || m == 8) {
                cinfo.scale_num = static_cast<unsigned>(m);
                cinfo.scale_denom = 8;
                break;
            }
        }
    }

    // The output size is worked out here from the scale, so scale and output colour space must be
    // set before this call.
    jpeg_start_decompress(&cinfo);
    {
        // The enclosing block ends this local before the next libjpeg call, which might jump past
        // its destructor.
        auto pixels = allocatePixels(cinfo.output_width, cinfo.output_height);
        if (!pixels) {
            s.refusal = pixels.error();
            return false;
        }
        s.pixels = std::move(*pixels);
    }
    if (grayThroughProfile) {
        s.rowBuffer.resize(static_cast<size_t>(cinfo.output_width) * rowsPerCall);
        s.converted = true;
    }
    const size_t bufferRow = cinfo.output_width;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        // The last batch may be shorter: with 100 rows, the batch at row 96 has 4.
        const int n = std::min<int>(rowsPerCall, static_cast<int>(cinfo.output_height) - y);
        JSAMPROW rows[rowsPerCall];
        for (int i = 0; i < n; ++i)
            rows[i] = grayThroughProfile ? s.rowBuffer.data() + bufferRow * i : s.pixels.row(y + i);
        // libjpeg may deliver fewer rows than asked for. The loop continues from output_scanline,
        // and only the rows received are converted.
        const auto got = static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)));
        // Without this exit, a call that makes no progress would repeat forever.
        if (got <= 0) {
            s.refusal = CodecError{CodecError::Code::unreadable, "the picture data ended early"};
            return false;
        }
        if (grayThroughProfile)
            for (int i = 0; i < got; ++i)
                s.converter.convertRow(s.rowBuffer.data() + bufferRow * i, s.pixels.row(y + i), s.pixels.width());
    }
    // The picture is complete; what follows the last scan does not matter, so
    // the decode is not finished (a missing end marker is no reason to refuse).
    return true;
}

// The landing place of libjpeg's longjmp, kept apart from the steps above.
bool runJpegDecode(JpegDecodeState& s, std::span<const uint8_t> bytes, const DecodeOptions& options)
{
    installErrors(reinterpret_cast<j_common_ptr>(&s.cinfo), s.err);
    // setjmp gives 0 at first and 1 when failJpeg or onJpegProgress jumps back. It must be called
    // here rather than in installErrors, because the function that called it has to be still
    // running when the jump comes.
    if (setjmp(s.err.jump)) return false;
    return decodeJpegSteps(s, bytes, options);
}

// As with the error manager, pub must come first for the casts below. The vector is borrowed from
// JpegEncodeState.
struct VectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* out;
};

// libjpeg writes directly into the vector, which encodeJpeg has already given a size above zero.
void initDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->out->data();
    dest->pub.free_in_buffer = dest->out->size();
}

// Called when the buffer is full, so its whole size counts as used. A size of 65536 becomes
// 131072, with the second half free. Both the pointer and the free count are set anew, because
// resizing can move the data.
boolean growDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    const size_t used = dest->out->size();
    try {
        dest->out->resize(used * 2);
    } catch (const std::bad_alloc&) {
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = dest->out->size() - used;
    return TRUE;
}

// Cuts off the unused tail: a vector of 65536 bytes with 60000 free ends at 5536. Until this has
// run, the vector's size says nothing about the file's length.
void termDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

struct JpegEncodeState {
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    VectorDestination dest{};
    std::vector<uint8_t> data;
    std::vector<uint8_t> flattened;
};

[[gnu::noinline]] bool encodeJpegSteps(JpegEncodeState& s, const gfx::PixelView& pixels, const JpegEncodeOptions& options)
{
    jpeg_compress_struct& cinfo = s.cinfo;
    jpeg_create_compress(&cinfo);
    // The destination is connected after jpeg_create_compress, which clears the struct.
    s.dest.pub.init_destination = initDestination;
    s.dest.pub.empty_output_buffer = growDestination;
    s.dest.pub.term_destination = termDestination;
    s.dest.out = &s.data;
    cinfo.dest = &s.dest.pub;

    cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
    cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
    cinfo.input_components = 4;
    // Four bytes per pixel with the last ignored, which lets opaque RGBA rows go in without
    // repacking.
    cinfo.in_color_space = JCS_EXT_RGBX;
    // Picks its defaults from the input colour space, so that must be set before. Quality and
    // density come after, or they would be overwritten.
    jpeg_set_defaults(&cinfo);
    // std::clamp cannot order NaN, so NaN is made 0 first. A quality of 0.85 becomes 85 on
    // libjpeg's scale.
    const double q = std::clamp(std::isnan(options.quality) ? 0.0 : options.quality, 0.0, 1.0);
    jpeg_set_quality(&cinfo, static_cast<int>(std::lround(q * 100.0)), TRUE);
    if (options.dotsPerInch) {
        // The density fields hold 16 bits, hence the upper bound; infinite or NaN values become
        // 72.
        const double dpi = std::clamp(std::isfinite(*options.dotsPerInch) ? *options.dotsPerInch : 72.0, 1.0, 65535.0);
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1; // dots per inch
        cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(std::lround(dpi));
    }
    jpeg_start_compress(&cinfo, TRUE);

    const int w = pixels.width;
    // Each row of a batch has its own slot, since the pointers of the whole batch must stay valid
    // until jpeg_write_scanlines.
    s.flattened.resize(static_cast<size_t>(w) * 4 * rowsPerCall);
    const uint32_t bg[3] = {options.background[0], options.background[1], options.background[2]};
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        const int n = std::min<int>(rowsPerCall, pixels.height - y);
        JSAMPROW rows[rowsPerCall];
        for (int i = 0; i < n; ++i) {
            const uint8_t* src = pixels.row(y + i);
            // ANDing the alphas leaves 255 only if each one is 255, so one test tells whether the
            // row can be passed on uncopied.
            uint8_t alphas = 255;
            for (int x = 0; x < w; ++x) alphas &= src[4 * x + 3];
            if (alphas == 255) {
                rows[i] = const_cast<JSAMPROW>(src); // libjpeg only reads input rows
                continue;
            }
            // Transparency laid over the background: c + bg·(1 − a).
            uint8_t* dst = s.flattened.data() + static_cast<size_t>(w) * 4 * i;
            // The source colour is already multiplied by its alpha, so only the background needs
            // weighting. Colour 100 at alpha 128 over white gives 100 + 127 = 227. The cap at 255
            // keeps a colour above its alpha from wrapping round.
            for (int x = 0; x < w; ++x) {
                const uint32_t a = src[4 * x + 3];
                for (int c = 0; c < 3; ++c)
                    dst[4 * x + c] = static_cast<uint8_t>(std::min<uint32_t>(255, src[4 * x + c] + gfx::premultiply(bg[c], 255 - a)));
                dst[4 * x + 3] = 255;
            }
            rows[i] = dst;
        }
        jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
    }
    // Writes out what is still buffered and calls termDestination, which gives the vector its
    // final length.
    jpeg_finish_compress(&cinfo);
    return true;
}

bool runJpegEncode(JpegEncodeState& s, const gfx::PixelView& pixels, const JpegEncodeOptions& options)
{
    installErrors(reinterpret_cast<j_common_ptr>(&s.cinfo), s.err);
    if (setjmp(s.err.jump)) return false;
    return encodeJpegSteps(s, pixels, options);
}

} // namespace

Expected<RawDecode, CodecError> decodeJpeg(std::span<const uint8_t> bytes, const DecodeOptions& options)
{
    auto state = std::make_unique<JpegDecodeState>();
    const bool ok = runJpegDecode(*state, bytes, options);
    // Runs after success and failure alike, and also releases a decode left unfinished on purpose.
    // The pixels and the error text belong to the state, not to libjpeg, so they remain usable
    // below.
    jpeg_destroy_decompress(&state->cinfo);
    if (!ok) {
        // Checked first because a refusal of our own leaves libjpeg's message empty.
        if (state->refusal) return unexpected(*state->refusal);
        return unreadable(std::string("JPEG: ") + state->err.message);
    }
    // Whole-picture conversion waits until libjpeg is done, so no jump can cross it. Grey rows
    // with a profile were already converted during reading.
    if (state->needsConversion && !state->converted) state->converter.convertInPlace(state->pixels.mutableView());
    RawDecode result;
    result.pixels = std::move(state->pixels);
    result.orientation = state->orientation;
    // The size as stored in the file, before reduction or turning; decodeImage swaps the sides if
    // needed.
    result.fullWidth = state->fullWidth;
    result.fullHeight = state->fullHeight;
    return result;
}

} // namespace lv::codec::detail

namespace lv::codec {

using namespace detail;

Expected<std::vector<uint8_t>, CodecError> encodeJpeg(const gfx::PixelView& pixels, const JpegEncodeOptions& options)
{
    if (pixels.format != gfx::PixelFormat::rgba8Premultiplied || pixels.width < 1 || pixels.height < 1 ||
        pixels.width > JPEG_MAX_DIMENSION || pixels.height > JPEG_MAX_DIMENSION)
        return fail(CodecError::Code::encode, "JPEG takes RGBA pixels up to 65500 a side");
    auto state = std::make_unique<JpegEncodeState>();
    try {
        // A first guess of a quarter byte per pixel, at least 64 KiB: 4000 × 3000 starts with
        // 3,000,000 bytes. It must not be zero, because growDestination grows by doubling.
        state->data.resize(std::max<size_t>(65536, static_cast<size_t>(pixels.width) * pixels.height / 4));
    } catch (const std::bad_alloc&) {
        return fail(CodecError::Code::encode, "out of memory");
    }
    const bool ok = runJpegEncode(*state, pixels, options);
    jpeg_destroy_compress(&state->cinfo);
    if (!ok) return fail(CodecError::Code::encode, std::string("JPEG: ") + state->err.message);
    return std::move(state->data);
}

} // namespace lv::codec
