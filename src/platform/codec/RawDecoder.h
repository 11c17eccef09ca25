#pragma once
// Camera RAW files developed with LibRaw: the header's pixel size, the as-shot
// white balance as a colour temperature and tint, and a developed picture
// (sRGB, 8 bits, premultiplied RGBA, upright) for an exposure, a white
// balance, a tone boost and an optional size limit. RAW files are untrusted:
// LibRaw runs with its own memory limit, the developed size is held against
// the caller's pixel budget before the picture is made, and a damaged file
// gives an error, never a crash.
//
// One RawFile is used by one thread at a time; different files may be
// developed on different threads.

#include "platform/base/Expected.h"
#include "platform/codec/ImageCodec.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

class LibRaw;

namespace lv::codec {

struct RawPixelSize {
    int64_t width = 0, height = 0;
    friend bool operator==(const RawPixelSize&, const RawPixelSize&) = default;
};

// The sensor picture's size as the file's header gives it (before turning and
// pixel aspect); none when LibRaw does not take the file.
std::optional<RawPixelSize> rawPixelSize(const std::filesystem::path& file);

// A white point as a correlated colour temperature (kelvin) and a tint
// (positive towards magenta, negative towards green, in the units of the
// DNG colour model: 3000 × the distance from the Planckian locus in CIE 1960 uv).
struct RawWhiteBalance {
    double temperature = 5000;
    double tint = 0;
    friend bool operator==(const RawWhiteBalance&, const RawWhiteBalance&) = default;
};

// The white point's chromaticity (CIE 1931 x, y) and back, over Robertson's
// isotemperature lines; temperatures from about 1,700 K up.
struct Chromaticity {
    double x = 0, y = 0;
};
Chromaticity chromaticityOf(const RawWhiteBalance& white);
RawWhiteBalance whiteBalanceOf(const Chromaticity& xy);

// The as-shot white balance from the header alone (nothing is unpacked);
// none when LibRaw does not take the file, 5000 K and tint 0 when it gives no
// usable white balance.
std::optional<RawWhiteBalance> rawAsShotWhiteBalance(const std::filesystem::path& file);

struct RawDevelopOptions {
    double exposure = 0; // stops
    // None: the camera's as-shot white balance, exactly as LibRaw applies it.
    std::optional<RawWhiteBalance> whiteBalance;
    // The tone curve: 1 is LibRaw's own (BT.709 gamma 2.222, toe slope 4.5,
    // with more contrast), 0 the plain sRGB curve; between, in proportion.
    double boost = 1;
    // 0: full size. Otherwise the long side of the picture is at most this;
    // half-size decoding is used when it is at most half the native long side.
    double longSideLimit = 0;
    // Largest width × height of the developed picture (after turning and pixel aspect).
    int64_t pixelBudget = 0;
};

class RawFile {
public:
    // Opens and unpacks the file (the slow part of a first development).
    // Fails with unreadable (not a RAW file LibRaw takes, or damaged),
    // tooLarge (over the sides limit, the budget or LibRaw's memory limit).
    static Expected<RawFile, CodecError> open(const std::filesystem::path& file, int64_t pixelBudget,
                                              std::stop_token stop = {});
    // The same over bytes in memory, read as a file in memory.
    static Expected<RawFile, CodecError> open(std::vector<uint8_t> bytes, int64_t pixelBudget,
                                              std::stop_token stop = {});
    RawFile(RawFile&&) noexcept;
    RawFile& operator=(RawFile&&) noexcept;
    ~RawFile();

    RawPixelSize headerSize() const;
    // The size a full development gives: turned, and stretched by the pixel aspect.
    RawPixelSize developedSize() const;
    // The as-shot white balance; 5000 K and tint 0 when the file gives none.
    RawWhiteBalance asShotWhiteBalance() const;

    // Develops the unpacked picture; may be called again with other options.
    // Fails with tooLarge when the picture would exceed options.pixelBudget
    // (checked before it is made), unreadable when LibRaw fails, and with the
    // stop request as unreadable too. After a failure the file must be opened
    // again.
    Expected<gfx::ImageRef, CodecError> develop(const RawDevelopOptions& options, std::stop_token stop = {});

private:
    RawFile();
    static Expected<RawFile, CodecError> finishOpening(RawFile file, int opened, int64_t budget);
    struct State;
    std::unique_ptr<State> state_;
};

// Largest side of a developed RAW picture, as of every import.
inline constexpr int64_t rawMaxSide = 30000;
// LibRaw's own limit on the memory of one file's raw data, in megabytes.
inline constexpr unsigned rawMaxMemoryMegabytes = 1024;

} // namespace lv::codec
