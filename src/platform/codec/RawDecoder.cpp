#include "platform/codec/RawDecoder.h"

#include "platform/base/Parallel.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lv::codec {

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// Linear sRGB (D65) from CIE XYZ, and back.
constexpr Matrix3 xyzToSRGB = {{{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}}};
constexpr Matrix3 sRGBToXYZ = {{{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};

Vector3 times(const Matrix3& m, const Vector3& v)
{
    Vector3 r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

std::optional<Matrix3> inverse(const Matrix3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    Matrix3 r;
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Robertson's isotemperature lines: reciprocal megakelvin, u and v (CIE
// 1960) of the Planckian locus, and the slope of the line across it.
struct Isotemperature {
    double r, u, v, t;
};
constexpr Isotemperature isotemperatures[] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};
constexpr int isotemperatureCount = int(std::size(isotemperatures));
// Tint units per unit of uv distance from the locus (the sign puts magenta positive).
constexpr double tintScale = -3000.0;

Unexpected<CodecError> fail(CodecError::Code code, std::string detail) { return unexpected(CodecError{code, std::move(detail)}); }

int progress(void* data, LibRaw_progress, int, int)
{
    const auto* stop = static_cast<const std::stop_token*>(data);
    return stop && stop->stop_requested() ? 1 : 0;
}

void ignoreDataError(void*, const char*, const int) {}

} // namespace

Chromaticity chromaticityOf(const RawWhiteBalance& white)
{
    const double r = 1.0e6 / std::clamp(white.temperature, 1000.0, 1.0e6);
    const double offset = white.tint * (1.0 / tintScale);
    Chromaticity result;
    for (int index = 0; index + 1 < isotemperatureCount; ++index) {
        const Isotemperature& a = isotemperatures[index];
        const Isotemperature& b = isotemperatures[index + 1];
        if (r >= b.r && index + 2 < isotemperatureCount) continue;
        const double f = std::clamp((b.r - r) / (b.r - a.r), 0.0, 1.0);
        double u = a.u * f + b.u * (1 - f);
        double v = a.v * f + b.v * (1 - f);
        auto unit = [](double du, double dv) {
            const double len = std::sqrt(du * du + dv * dv);
            return std::pair{du / len, dv / len};
        };
        const auto [u1, v1] = unit(1.0, a.t);
        const auto [u2, v2] = unit(1.0, b.t);
        const auto [u3, v3] = unit(u1 * f + u2 * (1 - f), v1 * f + v2 * (1 - f));
        u += u3 * offset;
        v += v3 * offset;
        result.x = 1.5 * u / (u - 4.0 * v + 2.0);
        result.y = v / (u - 4.0 * v + 2.0);
        break;
    }
    return result;
}

RawWhiteBalance whiteBalanceOf(const Chromaticity& xy)
{
    const double denominator = 1.5 - xy.x + 6.0 * xy.y;
    const double u = 2.0 * xy.x / denominator, v = 3.0 * xy.y / denominator;
    double lastDt = 0, lastDu = 0, lastDv = 0;
    RawWhiteBalance result;
    for (int index = 1; index < isotemperatureCount; ++index) {
        const Isotemperature& here = isotemperatures[index];
        const Isotemperature& before = isotemperatures[index - 1];
        double du = 1.0, dv = here.t;
        double len = std::sqrt(1.0 + dv * dv);
        du /= len, dv /= len;
        double uu = u - here.u, vv = v - here.v;
        double dt = -uu * dv + vv * du;
        if (dt <= 0 || index == isotemperatureCount - 1) {
            dt = dt > 0 ? 0 : -dt;
            const double f = index == 1 ? 0 : dt / (lastDt + dt);
            result.temperature = 1.0e6 / (before.r * f + here.r * (1 - f));
            uu = u - (before.u * f + here.u * (1 - f));
            vv = v - (before.v * f + here.v * (1 - f));
            du = du * (1 - f) + lastDu * f;
            dv = dv * (1 - f) + lastDv * f;
            len = std::sqrt(du * du + dv * dv);
            du /= len, dv /= len;
            result.tint = (uu * du + vv * dv) * tintScale;
            break;
        }
        lastDt = dt, lastDu = du, lastDv = dv;
    }
    return result;
}

std::optional<RawPixelSize> rawPixelSize(const std::filesystem::path& file)
{
    try {
        auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
        raw->imgdata.params.max_raw_memory_mb = rawMaxMemoryMegabytes;
        if (raw->open_file(file.c_str()) != LIBRAW_SUCCESS) return std::nullopt;
        const auto& sizes = raw->imgdata.sizes;
        return RawPixelSize{sizes.width, sizes.height};
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// The camera's colour as the file gives it: processing overwrites LibRaw's copies.
struct CameraColour {
    Vector3 daylight{1, 1, 1}; // multipliers that make daylight (D65) neutral
    Matrix3 rgbCam{};          // linear sRGB from daylight-balanced camera values
    bool usable = false;       // three colours with a finite matrix
};

CameraColour cameraColour(const LibRaw& raw)
{
    CameraColour colour;
    const auto& color = raw.imgdata.color;
    colour.usable = raw.imgdata.idata.colors == 3;
    for (int i = 0; i < 3; ++i) {
        colour.daylight[i] = color.pre_mul[i] > 0 && std::isfinite(color.pre_mul[i]) ? color.pre_mul[i] : 1.0;
        for (int j = 0; j < 3; ++j) {
            colour.rgbCam[i][j] = color.rgb_cam[i][j];
            colour.usable = colour.usable && std::isfinite(color.rgb_cam[i][j]);
        }
    }
    return colour;
}

// The white the camera balanced for: its camera values (daylight-balanced)
// through the camera's matrix into sRGB and XYZ.
RawWhiteBalance asShot(const LibRaw& raw, const CameraColour& colour)
{
    const RawWhiteBalance fallback{5000, 0};
    if (!colour.usable) return fallback;
    Vector3 camera{};
    for (int c = 0; c < 3; ++c) {
        const double multiplier = raw.imgdata.color.cam_mul[c];
        if (!(multiplier > 0) || !std::isfinite(multiplier)) return fallback;
        camera[c] = colour.daylight[c] / multiplier;
    }
    const Vector3 xyz = times(sRGBToXYZ, times(colour.rgbCam, camera));
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (!(sum > 0) || !std::isfinite(sum)) return fallback;
    const RawWhiteBalance white = whiteBalanceOf({xyz[0] / sum, xyz[1] / sum});
    if (!std::isfinite(white.temperature) || !std::isfinite(white.tint)) return fallback;
    return white;
}

} // namespace

std::optional<RawWhiteBalance> rawAsShotWhiteBalance(const std::filesystem::path& file)
{
    try {
        auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
        raw->imgdata.params.max_raw_memory_mb = rawMaxMemoryMegabytes;
        if (raw->open_file(file.c_str()) != LIBRAW_SUCCESS) return std::nullopt;
        return asShot(*raw, cameraColour(*raw));
    } catch (...) {
        return std::nullopt;
    }
}

// A file in memory, for bytes LibRaw is to read as a file (see open).
// LibRaw 0.20 crashes on a TIFF-based RAW file with a colour filter pattern
// of 36 entries (tag 33422) not directly after repeat dimensions of 6 × 6
// (tag 33421), or with Kodak's pattern tag (64777) of 36 entries. LibRaw
// finds directories in ways a damaged file can steer (a directory offset past
// the end leaves it reading where it was), so instead of walking directories
// the whole file is searched for such an entry, in either byte order: 36 as a
// 32-bit count right after a pattern tag and its type. Six fixed bytes make a
// chance match in picture data most unlikely.
bool hasPatternLibRawCannotRead(const uint8_t* data, size_t size)
{
    struct Order {
        uint8_t count[4], pattern[2], kodak[2], dims[12];
    };
    static constexpr Order orders[] = {
        {{0x24, 0, 0, 0}, {0x8e, 0x82}, {0x09, 0xfd}, {0x8d, 0x82, 3, 0, 2, 0, 0, 0, 6, 0, 6, 0}},
        {{0, 0, 0, 0x24}, {0x82, 0x8e}, {0xfd, 0x09}, {0x82, 0x8d, 0, 3, 0, 0, 0, 2, 0, 6, 0, 6}},
    };
    for (const Order& o : orders) {
        const uint8_t* from = data + std::min<size_t>(size, 4);
        while (const void* hit = ::memmem(from, size_t(data + size - from), o.count, sizeof o.count)) {
            const auto* q = static_cast<const uint8_t*>(hit);
            from = q + 1;
            const uint8_t* tag = q - 4;
            if (std::memcmp(tag, o.kodak, 2) == 0) return true;
            if (std::memcmp(tag, o.pattern, 2) != 0) continue;
            const bool sixBySix = tag - data >= 12 && std::memcmp(tag - 12, o.dims, sizeof o.dims) == 0;
            if (!sixBySix) return true;
        }
    }
    return false;
}

// Opens `path` with LibRaw unless the file is one it cannot read safely.
int openWithLibRaw(LibRaw& raw, const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LIBRAW_IO_ERROR;
    struct stat info {};
    bool refused = false;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        const auto size = static_cast<size_t>(info.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            ::close(fd);
            return LIBRAW_IO_ERROR;
        }
        refused = hasPatternLibRawCannotRead(static_cast<const uint8_t*>(mapped), size);
        ::munmap(mapped, size);
    }
    ::close(fd);
    return refused ? LIBRAW_FILE_UNSUPPORTED : raw.open_file(path);
}

class MemoryFile {
public:
    MemoryFile() = default;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(std::span<const uint8_t> bytes)
    {
        fd_ = ::memfd_create("lv-raw", MFD_CLOEXEC);
        if (fd_ < 0) return false;
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};

struct RawFile::State {
    MemoryFile memory; // before raw: LibRaw closes its stream before the file goes
    std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    std::stop_token stop;       // read by the progress handler
    CameraColour colour;
    // LibRaw empties itself when a development fails or is stopped.
    bool emptied = false;
};

RawFile::RawFile() : state_(std::make_unique<State>()) {}
RawFile::RawFile(RawFile&&) noexcept = default;
RawFile& RawFile::operator=(RawFile&&) noexcept = default;
RawFile::~RawFile() = default;

namespace {

// The sizes checked before a pixel is unpacked: a sensor within the side
// limit, and a developed picture within the budget.
Expected<void, CodecError> checkSizes(const RawPixelSize& header, const RawPixelSize& developed, int64_t budget)
{
    if (header.width < 1 || header.height < 1) return fail(CodecError::Code::unreadable, "no picture");
    if (header.width > rawMaxSide || header.height > rawMaxSide || developed.width > rawMaxSide ||
        developed.height > rawMaxSide)
        return fail(CodecError::Code::tooLarge, "a side is over the limit");
    if (developed.width > budget / std::max<int64_t>(developed.height, 1))
        return fail(CodecError::Code::tooLarge, "over the pixel budget");
    return {};
}

} // namespace

Expected<RawFile, CodecError> RawFile::finishOpening(RawFile file, int opened, int64_t budget)
{
    if (opened == LIBRAW_TOO_BIG) return fail(CodecError::Code::tooLarge, "over LibRaw's memory limit");
    if (opened != LIBRAW_SUCCESS) return fail(CodecError::Code::unreadable, libraw_strerror(opened));
    LV_TRY(checkSizes(file.headerSize(), file.developedSize(), budget));
    State& state = *file.state_;
    state.colour = cameraColour(*state.raw);
    const int unpacked = state.raw->unpack();
    if (unpacked == LIBRAW_TOO_BIG) return fail(CodecError::Code::tooLarge, "over LibRaw's memory limit");
    if (unpacked != LIBRAW_SUCCESS) return fail(CodecError::Code::unreadable, libraw_strerror(unpacked));
    return file;
}

Expected<RawFile, CodecError> RawFile::open(const std::filesystem::path& path, int64_t pixelBudget, std::stop_token stop)
{
    try {
        RawFile file;
        LibRaw& raw = *file.state_->raw;
        file.state_->stop = std::move(stop);
        raw.imgdata.params.max_raw_memory_mb = rawMaxMemoryMegabytes;
        raw.set_progress_handler(progress, &file.state_->stop);
        raw.set_dataerror_handler(ignoreDataError, nullptr);
        const int code = openWithLibRaw(raw, path.c_str());
        return finishOpening(std::move(file), code, pixelBudget);
    } catch (const std::bad_alloc&) {
        return fail(CodecError::Code::tooLarge, "out of memory");
    } catch (...) {
        return fail(CodecError::Code::unreadable, "LibRaw failed");
    }
}

// LibRaw 0.20 reads a buffer through a stream of its own that a damaged DNG
// (a colour filter pattern of the wrong length) crashes, while the same bytes
// read as a file are refused; so bytes are read as a file in memory.
Expected<RawFile, CodecError> RawFile::open(std::vector<uint8_t> bytes, int64_t pixelBudget, std::stop_token stop)
{
    try {
        RawFile file;
        if (bytes.empty()) return fail(CodecError::Code::unreadable, "no data");
        if (!file.state_->memory.write(bytes)) return fail(CodecError::Code::unreadable, "no memory file");
        file.state_->stop = std::move(stop);
        LibRaw& raw = *file.state_->raw;
        raw.imgdata.params.max_raw_memory_mb = rawMaxMemoryMegabytes;
        raw.set_progress_handler(progress, &file.state_->stop);
        raw.set_dataerror_handler(ignoreDataError, nullptr);
        const int code = openWithLibRaw(raw, file.state_->memory.path().c_str());
        return finishOpening(std::move(file), code, pixelBudget);
    } catch (const std::bad_alloc&) {
        return fail(CodecError::Code::tooLarge, "out of memory");
    } catch (...) {
        return fail(CodecError::Code::unreadable, "LibRaw failed");
    }
}

RawPixelSize RawFile::headerSize() const
{
    const auto& sizes = state_->raw->imgdata.sizes;
    return {sizes.width, sizes.height};
}

RawPixelSize RawFile::developedSize() const
{
    const auto& sizes = state_->raw->imgdata.sizes;
    double width = sizes.width, height = sizes.height;
    const double aspect = sizes.pixel_aspect;
    if (std::isfinite(aspect) && aspect > 0 && aspect != 1) {
        if (aspect < 1) height = std::floor(height / aspect + 0.5);
        else width = std::floor(width * aspect + 0.5);
    }
    // Fuji's turned sensors come out on a diagonal grid: bounded by the sum.
    if (state_->raw->is_fuji_rotated()) width = height = width + height;
    if (sizes.flip & 4) std::swap(width, height);
    const double limit = double(INT64_MAX / 4);
    return {int64_t(std::min(width, limit)), int64_t(std::min(height, limit))};
}

RawWhiteBalance RawFile::asShotWhiteBalance() const { return asShot(*state_->raw, state_->colour); }

Expected<gfx::ImageRef, CodecError> RawFile::develop(const RawDevelopOptions& options, std::stop_token stop)
{
    LibRaw& raw = *state_->raw;
    if (state_->emptied) return fail(CodecError::Code::unreadable, "an earlier development failed");
    state_->stop = std::move(stop);
    libraw_output_params_t& p = raw.imgdata.params;
    const RawPixelSize developed = developedSize();
    LV_TRY(checkSizes(headerSize(), developed, options.pixelBudget));

    p.output_bps = 8;
    p.output_color = 1; // sRGB
    const int64_t longSide = std::max(developed.width, developed.height);
    p.half_size = options.longSideLimit > 0 && options.longSideLimit * 2 <= double(longSide) ? 1 : 0;

    // White balance: the camera's own, or multipliers that make the chosen
    // white neutral: the white's camera values from sRGB through the
    // camera's matrix, relative to daylight.
    p.use_camera_wb = 1;
    for (float& m : p.user_mul) m = 0;
    if (options.whiteBalance && state_->colour.usable) {
        const auto camFromRGB = inverse(state_->colour.rgbCam);
        const Chromaticity xy = chromaticityOf(*options.whiteBalance);
        if (camFromRGB && xy.y > 0) {
            const Vector3 xyz{xy.x / xy.y, 1.0, (1.0 - xy.x - xy.y) / xy.y};
            const Vector3 camera = times(*camFromRGB, times(xyzToSRGB, xyz));
            double multipliers[3];
            bool usable = true;
            for (int c = 0; c < 3; ++c) {
                multipliers[c] = state_->colour.daylight[c] / camera[c];
                usable = usable && std::isfinite(multipliers[c]) && multipliers[c] > 0;
            }
            if (usable) {
                p.use_camera_wb = 0;
                p.user_mul[0] = float(multipliers[0] / multipliers[1]);
                p.user_mul[1] = 1;
                p.user_mul[2] = float(multipliers[2] / multipliers[1]);
                p.user_mul[3] = 1;
            }
        }
    }

    // Exposure: LibRaw's shift covers −2 to +3 stops; darker still lowers the
    // brightness the picture is scaled to.
    const double stops = std::isfinite(options.exposure) ? std::clamp(options.exposure, -3.0, 3.0) : 0.0;
    p.exp_correc = stops != 0 ? 1 : 0;
    p.exp_shift = float(std::pow(2.0, std::clamp(stops, -2.0, 3.0)));
    p.exp_preser = 0;
    p.bright = float(stops < -2 ? std::pow(2.0, stops + 2) : 1.0);

    // Tone: between the sRGB curve (boost 0) and LibRaw's own (boost 1).
    const double boost = std::isfinite(options.boost) ? std::clamp(options.boost, 0.0, 1.0) : 1.0;
    const double power = 2.4 + (2.222 - 2.4) * boost, slope = 12.92 + (4.5 - 12.92) * boost;
    p.gamm[0] = boost == 1 ? 0.45 : 1.0 / power;
    p.gamm[1] = slope;

    // LibRaw empties itself when processing fails or is stopped; a failure
    // before the picture is made leaves it so.
    state_->emptied = true;
    try {
        const int processed = raw.dcraw_process();
        if (processed == LIBRAW_TOO_BIG) return fail(CodecError::Code::tooLarge, "over LibRaw's memory limit");
        if (processed != LIBRAW_SUCCESS) return fail(CodecError::Code::unreadable, libraw_strerror(processed));
        int width = 0, height = 0, colors = 0, bits = 0;
        raw.get_mem_image_format(&width, &height, &colors, &bits);
        // The picture as developed, again: turning, pixel aspect and a
        // reduced decode decide its size, not the header.
        if (width < 1 || height < 1 || colors != 3 || bits != 8)
            return fail(CodecError::Code::unreadable, "unexpected output");
        if (width > rawMaxSide || height > rawMaxSide || int64_t(width) * height > options.pixelBudget)
            return fail(CodecError::Code::tooLarge, "the developed picture is over the budget");
        auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
        if (!bitmap) return fail(CodecError::Code::tooLarge, bitmap.error().message);

        // LibRaw writes its 8-bit RGB rows straight into the picture's rows,
        // packed at their start; each row is then spread into RGBA from its
        // end backwards, where no pixel is overwritten before it is read. This
        // spares a whole-picture copy.
        const int copied = raw.copy_mem_image(bitmap->data(), int(bitmap->rowBytes()), 0);
        if (copied != LIBRAW_SUCCESS) return fail(CodecError::Code::unreadable, libraw_strerror(copied));
        uint8_t* const pixels = bitmap->data();
        const size_t rowBytes = bitmap->rowBytes();
        parallelFor(0, height, 64, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) {
                uint8_t* row = pixels + size_t(y) * rowBytes;
                for (int x = width - 1; x >= 0; --x) {
                    const uint8_t r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
                    row[4 * x + 0] = r;
                    row[4 * x + 1] = g;
                    row[4 * x + 2] = b;
                    row[4 * x + 3] = 255;
                }
            }
        });
        raw.free_image(); // the processed planes; the unpacked data stays for the next development
        state_->emptied = false;

        gfx::ImageRef picture = std::move(*bitmap).intoImage();
        const double limit = options.longSideLimit;
        if (limit > 0 && std::max(width, height) > limit) {
            const double scale = limit / std::max(width, height);
            const int outWidth = std::max(1, int(std::floor(width * scale + 1e-9)));
            const int outHeight = std::max(1, int(std::floor(height * scale + 1e-9)));
            auto reduced = scaleDownByArea(picture->pixels(), outWidth, outHeight, double(outWidth) / width,
                                           double(outHeight) / height);
            if (!reduced) return fail(CodecError::Code::tooLarge, reduced.error().message);
            picture = std::move(*reduced);
        }
        return picture;
    } catch (const std::bad_alloc&) {
        return fail(CodecError::Code::tooLarge, "out of memory");
    } catch (...) {
        return fail(CodecError::Code::unreadable, "LibRaw failed");
    }
}

} // namespace lv::codec
