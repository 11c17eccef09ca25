// Decoding and encoding a 24-megapixel JPEG and PNG through platform/codec,
// beside the same work done by calling the libraries directly (TurboJPEG,
// libpng's simplified interface) and by libvips, in the same run. Everything
// runs on one thread so that the figures compare codec work with codec work.
//
// Every decode writes into freshly allocated memory, as ours must (each
// decoded picture becomes a new immutable image); the "reused" peer shows
// what the codec alone costs when the destination is already mapped. Where
// first-touch page faults are expensive (virtual machines), run it also with
// MALLOC_MMAP_MAX_=0 MALLOC_TRIM_THRESHOLD_=4294967296 so that freed pixel
// memory is reused instead of being returned to the system.
//
// Also: the import thumbnail from the full picture against JPEG's reduced
// decode, and the hostile fixtures, each decoded in a child process whose
// time and peak memory are reported.

#include "import/ImageDecoding.h"
#include "platform/base/Parallel.h"
#include "platform/codec/ImageCodec.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>
#ifdef LV_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace lv;

// Builds one synthetic picture, compresses it once as JPEG and once as PNG, and feeds these three
// function-local statics to the photo benchmarks. main prints the compressed sizes before anything
// is timed, which also creates all three, so no benchmark pays for them. Each photo benchmark does
// its setup first and then hands its body to singleThreaded, which owns the timed loop. The
// hostile files take another path: they are registered at run time from a directory, and each
// decode reports back from a forked child through a pipe.
constexpr int benchWidth = 6000, benchHeight = 4000; // 24 megapixels
constexpr int jpegQuality = 90;

// A picture with the statistics of a photograph: smooth gradients, edges and
// fine noise, so that the compressed sizes are realistic.
const gfx::ImageRef& photo()
{
    // Built on the first call and kept for the whole run, so pixel views taken from it stay valid
    // while the libraries read them.
    static const gfx::ImageRef image = [] {
        auto bitmap = gfx::Bitmap::make(benchWidth, benchHeight, gfx::PixelFormat::rgba8Premultiplied);
        uint32_t seed = 12345;
        for (int y = 0; y < benchHeight; ++y) {
            uint8_t* row = bitmap->row(y);
            for (int x = 0; x < benchWidth; ++x) {
                // A fixed seed and wrapping unsigned arithmetic give the same picture on each run,
                // so figures from different runs describe the same input.
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, shifted to -8 to 7; the low bits of such a
                // generator repeat in short cycles. One value serves all three colour channels, so
                // the noise is grey.
                const int noise = static_cast<int>(seed >> 28) - 8;
                const bool disc = (x - 3000) * (x - 3000) + (y - 2000) * (y - 2000) < 1200 * 1200;
                const int r = x * 200 / benchWidth + (disc ? 50 : 0) + noise;
                const int g = y * 180 / benchHeight + ((x / 40 + y / 40) % 2) * 20 + noise;
                // The product reaches 5999 * 3999 = 23,990,001, which fits int. Shifted right by
                // 14 it is 1464, and 1464 % 64 = 56, so blue climbs in curved bands that drop back
                // to their base.
                const int b = 128 + ((x * y) >> 14) % 64 - (disc ? 60 : 0) + noise;
                uint8_t* p = row + 4 * x;
                // Clamping matters at the dark edge: at x = 0 with noise -8, r is -8, which the
                // cast alone would turn into 248.
                p[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
                // Opaque alpha makes premultiplied and plain colour values equal, so the peers may
                // read these bytes as RGBX or drop the fourth one.
                p[3] = 255;
            }
        }
        return std::move(*bitmap).intoImage();
    }();
    return image;
}

const std::vector<uint8_t>& photoJpeg()
{
    static const std::vector<uint8_t> data = [] {
        codec::JpegEncodeOptions options;
        // The option is a fraction where TurboJPEG takes whole percents; dividing by 100.0 gives
        // 0.9, while integer division would give 0.
        options.quality = jpegQuality / 100.0;
        return *codec::encodeJpeg(photo()->pixels(), options);
    }();
    return data;
}

const std::vector<uint8_t>& photoPng()
{
    static const std::vector<uint8_t> data = *codec::encodePng(photo()->pixels(), {});
    return data;
}

// Used for the photo decodes, full and reduced; BM_HostileFile sets its own pair with a larger
// second value.
codec::DecodeOptions limits()
{
    codec::DecodeOptions options;
    options.limits = {30000, 200'000'000};
    return options;
}

// One thread for every benchmark of this program.
void singleThreaded(benchmark::State& state, const std::function<void()>& body)
{
    // The loop runs inside the limit, so entering and leaving it is not paid per iteration.
    // libvips is held to one thread separately, in vipsReady.
    withMaxConcurrency(1, [&] {
        for (auto _ : state) body();
    });
}

// Memory from std::aligned_alloc must go back through std::free; the default deleter would use
// delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;
// std::aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128
// while 96,000,000 stay as they are. The memory is left uninitialised, so nothing here touches the
// pages before the decoder does.
Buffer freshBuffer(size_t bytes) { return Buffer(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64))); }

// ---- JPEG decode

void BM_JpegDecode_Ours(benchmark::State& state)
{
    const auto& data = photoJpeg();
    // The result is a temporary, so releasing it is part of each timed iteration, as it is for the
    // peers that allocate.
    singleThreaded(state, [&] { benchmark::DoNotOptimize(codec::decodeImage(data, limits())); });
    // kIsRate divides by the elapsed time: 10 iterations in 2 seconds give 240 / 2 = 120. The 24.0
    // is benchWidth * benchHeight in millions and has to change with them, here and in the other
    // benchmarks.
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void turboDecode(uint8_t* out)
{
    // Created on a thread's first call and kept, so later decodes do not pay for setup. One per
    // thread, because two threads must not use a handle at once.
    static thread_local tjhandle handle = tjInitDecompress();
    const auto& data = photoJpeg();
    // out must hold 96,000,000 bytes: 4000 rows at a pitch of 24,000.
    tjDecompress2(handle, data.data(), data.size(), out, benchWidth, benchWidth * 4, benchHeight, TJPF_RGBA, 0);
}

void BM_JpegDecode_TurboJpeg(benchmark::State& state)
{
    singleThreaded(state, [&] {
        Buffer out = freshBuffer(size_t(benchWidth) * benchHeight * 4);
        turboDecode(out.get());
        benchmark::DoNotOptimize(out.get());
    });
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_JpegDecode_TurboJpegReusedBuffer(benchmark::State& state)
{
    // Allocated outside the loop, so the cost of touching new pages falls on the first iteration
    // only.
    Buffer out = freshBuffer(size_t(benchWidth) * benchHeight * 4);
    singleThreaded(state, [&] { turboDecode(out.get()); });
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- JPEG encode

void BM_JpegEncode_Ours(benchmark::State& state)
{
    codec::JpegEncodeOptions options;
    options.quality = jpegQuality / 100.0;
    singleThreaded(state, [&] { benchmark::DoNotOptimize(codec::encodeJpeg(photo()->pixels(), options)); });
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_JpegEncode_TurboJpeg(benchmark::State& state)
{
    tjhandle handle = tjInitCompress();
    const gfx::PixelView pixels = photo()->pixels();
    singleThreaded(state, [&] {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // A null out with size 0 lets TurboJPEG allocate the output, which is why tjFree releases
        // it in each iteration. The pitch comes from rowBytes, so padded rows would be read
        // correctly too.
        tjCompress2(handle, pixels.data, benchWidth, static_cast<int>(pixels.rowBytes), benchHeight, TJPF_RGBX, &out,
                    &size, TJSAMP_420, jpegQuality, 0);
        benchmark::DoNotOptimize(out);
        tjFree(out);
    });
    tjDestroy(handle);
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- PNG decode

void BM_PngDecode_Ours(benchmark::State& state)
{
    const auto& data = photoPng();
    singleThreaded(state, [&] { benchmark::DoNotOptimize(codec::decodeImage(data, limits())); });
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_PngDecode_LibpngSimplified(benchmark::State& state)
{
    const auto& data = photoPng();
    singleThreaded(state, [&] {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // The order matters: version is set before this call, which reads the header and fills in
        // the dimensions. The wanted format is set next, because PNG_IMAGE_SIZE depends on it:
        // 6000 * 4 * 4000 = 96,000,000 bytes.
        png_image_begin_read_from_memory(&image, data.data(), data.size());
        image.format = PNG_FORMAT_RGBA;
        Buffer out = freshBuffer(PNG_IMAGE_SIZE(image));
        // A stride of 0 means packed rows. This call also frees what libpng attached to image, so
        // no png_image_free follows.
        png_image_finish_read(&image, nullptr, out.get(), 0, nullptr);
        benchmark::DoNotOptimize(out.get());
    });
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- PNG encode

void BM_PngEncode_Ours(benchmark::State& state)
{
    // Same picture and default options as photoPng, so this times the encoding whose output the
    // PNG decode benchmarks read.
    singleThreaded(state, [&] { benchmark::DoNotOptimize(codec::encodePng(photo()->pixels(), {})); });
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// libpng's own interface with the settings our encoder uses (zlib level 3,
// Sub and Up filters, opaque pixels written as RGB).
void appendPng(png_structp png, png_bytep data, size_t length)
{
    // This is the pointer given to png_set_write_fn. libpng delivers the file in pieces, which
    // must be appended in call order.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// A vector has nothing to flush, but the callback must exist: given null, libpng installs its
// default, which treats the same pointer as a FILE*.
void flushPng(png_structp) {}

void BM_PngEncode_Libpng(benchmark::State& state)
{
    const gfx::PixelView pixels = photo()->pixels();
    singleThreaded(state, [&] {
        std::vector<uint8_t> out;
        // One byte per pixel, a third of the raw RGB size, avoids regrowth up to that point; a
        // larger result still fits because the vector grows.
        out.reserve(size_t(benchWidth) * benchHeight + 1024);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, appendPng, flushPng);
        png_set_IHDR(png, info, benchWidth, benchHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 3);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
        png_write_info(png, info);
        // Must follow png_write_info, since writing the header sets the input to three channels.
        // From here rows are read as four bytes per pixel and the last is dropped: 10 20 30 255 is
        // written as 10 20 30.
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (int y = 0; y < benchHeight; ++y) png_write_row(png, pixels.row(y));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    });
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

#ifdef LV_BENCH_HAVE_VIPS
bool vipsReady()
{
    // Starts libvips on the first call and remembers the outcome, so after a failure the later
    // vips benchmarks skip as well.
    static const bool ready = [] {
        if (VIPS_INIT("lv_codec_bench") != 0) return false;
        vips_concurrency_set(1);
        // With the operation cache on, loading the same buffer again could return the earlier
        // result instead of decoding.
        vips_cache_set_max(0);
        return true;
    }();
    return ready;
}

// jpeg must match the data, since it picks the loader. The data must outlive the image because
// libvips reads the buffer in place; the callers pass function-local statics.
void vipsDecode(benchmark::State& state, const std::vector<uint8_t>& data, bool jpeg)
{
    if (!vipsReady()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    singleThreaded(state, [&] {
        VipsImage* image = nullptr;
        if (jpeg) vips_jpegload_buffer(const_cast<uint8_t*>(data.data()), data.size(), &image, nullptr);
        else vips_pngload_buffer(const_cast<uint8_t*>(data.data()), data.size(), &image, nullptr);
        size_t size = 0;
        // libvips loads lazily: opening reads little more than the header, and this call pulls the
        // pixels through the decoder. Without it the loop would hardly time any decoding.
        void* pixels = vips_image_write_to_memory(image, &size);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        g_object_unref(image);
    });
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void vipsEncode(benchmark::State& state, bool jpeg)
{
    if (!vipsReady()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const gfx::PixelView pixels = photo()->pixels();
    // Wraps the pixels without copying, so the picture must outlive rgba. No stride is passed, so
    // rows must be packed at 24,000 bytes.
    VipsImage* rgba = vips_image_new_from_memory(pixels.data, pixels.rowBytes * benchHeight, benchWidth, benchHeight,
                                                 4, VIPS_FORMAT_UCHAR);
    VipsImage* rgb = nullptr;
    vips_extract_band(rgba, &rgb, 0, "n", 3, nullptr); // the picture is opaque, as ours writes it
    singleThreaded(state, [&] {
        void* out = nullptr;
        size_t size = 0;
        if (jpeg) vips_jpegsave_buffer(rgb, &out, &size, "Q", jpegQuality, nullptr);
        else vips_pngsave_buffer(rgb, &out, &size, "compression", 3, "filter",
                                 VIPS_FOREIGN_PNG_FILTER_SUB | VIPS_FOREIGN_PNG_FILTER_UP, nullptr);
        benchmark::DoNotOptimize(out);
        g_free(out);
    });
    g_object_unref(rgb);
    g_object_unref(rgba);
    state.counters["MPix/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_JpegDecode_Vips(benchmark::State& state) { vipsDecode(state, photoJpeg(), true); }
void BM_PngDecode_Vips(benchmark::State& state) { vipsDecode(state, photoPng(), false); }
void BM_JpegEncode_Vips(benchmark::State& state) { vipsEncode(state, true); }
void BM_PngEncode_Vips(benchmark::State& state) { vipsEncode(state, false); }
BENCHMARK(BM_JpegDecode_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegEncode_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// ---- Import: the whole decode with its thumbnail, and two ways to the thumbnail

void BM_ImportJpeg(benchmark::State& state)
{
    const ImageImporter importer;
    const auto& data = photoJpeg();
    singleThreaded(state, [&] { benchmark::DoNotOptimize(importer.decode(data, "photo", false, 200'000'000)); });
}

void BM_ThumbnailFromFullPicture(benchmark::State& state)
{
    // Decoded once before timing, so only the scaling is measured, whereas
    // BM_ThumbnailFromReducedJpegDecode times a decode as well.
    auto full = codec::decodeImage(photoJpeg(), limits());
    const ThumbnailExtent extent = decodedThumbnailExtent(benchWidth, benchHeight);
    singleThreaded(state, [&] {
        benchmark::DoNotOptimize(
            codec::scaleDownByArea(full->image->pixels(), extent.width, extent.height, extent.scale, extent.scale));
    });
}

void BM_ThumbnailFromReducedJpegDecode(benchmark::State& state)
{
    const ThumbnailExtent extent = decodedThumbnailExtent(benchWidth, benchHeight);
    singleThreaded(state, [&] {
        codec::DecodeOptions options = limits();
        options.reducedLongSide = 96;
        auto small = codec::decodeImage(photoJpeg(), options);
        // The factors come from the size actually decoded, not from the size asked for. A reduced
        // width of 750 and an extent of 75 would give 0.1; the cast keeps integer division from
        // making that 0.
        const double sx = double(extent.width) / small->image->width();
        const double sy = double(extent.height) / small->image->height();
        benchmark::DoNotOptimize(codec::scaleDownByArea(small->image->pixels(), extent.width, extent.height, sx, sy));
    });
}

// UseRealTime bases the iteration count and the MPix/s rates on wall time instead of CPU time.
BENCHMARK(BM_JpegDecode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegDecode_TurboJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegDecode_TurboJpegReusedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegEncode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegEncode_TurboJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode_LibpngSimplified)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailFromFullPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailFromReducedJpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Hostile files: time and peak memory of one decode in a fresh process.

void BM_HostileFile(benchmark::State& state, const std::string& name)
{
    const auto path = std::filesystem::path(LV_FIXTURES_DIR) / "codec" / "malformed" / name;
    std::ifstream in(path, std::ios::binary);
    // Read before the fork, so file access is not in the child's figures. Raw stream buffer
    // iterators keep whitespace bytes that formatted reading would skip.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    double seconds = 0;
    long peakKb = 0;
    for (auto _ : state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // ru_maxrss is a high-water mark that already counts memory taken over from the
            // parent, so only its growth across the decode is reported. A decode that stays below
            // the earlier peak reports 0.
            rusage before{};
            ::getrusage(RUSAGE_SELF, &before);
            const auto start = std::chrono::steady_clock::now();
            codec::DecodeOptions options;
            options.limits = {30000, 500'000'000};
            auto result = codec::decodeImage(bytes, options);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            const double report[2] = {elapsed, double(after.ru_maxrss - before.ru_maxrss)};
            // Sixteen bytes fit in the pipe, so the child can write and leave before the parent
            // reads. _exit skips the exit handlers and stdio buffers copied from the parent, which
            // would otherwise run or be flushed twice.
            [[maybe_unused]] auto written = ::write(pipeFds[1], report, sizeof report);
            ::_exit(result ? 1 : 0);
        }
        ::close(pipeFds[1]);
        // The zeros remain if the child dies before writing. The parent has closed its own write
        // end by now, so read then meets end of file instead of blocking.
        double report[2] = {0, 0};
        [[maybe_unused]] auto got = ::read(pipeFds[0], report, sizeof report);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Refusing the file is the expected outcome and exits with 0; a successful decode exits
        // with 1, and a child killed by a signal fails WIFEXITED.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("decoded, or crashed");
        seconds = report[0];
        peakKb = static_cast<long>(report[1]);
    }
    // The benchmark's own time column also covers the fork and the wait; this counter holds the
    // decode alone, so 0.012 seconds shows as 12.
    state.counters["decode_ms"] = seconds * 1000;
    state.counters["peak_growth_MB"] = double(peakKb) / 1024;
}

// Must run before RunSpecifiedBenchmarks. The rfind test with position 0 means "starts with", so a
// name with fuzz- further in is still registered.
void registerHostileFiles()
{
    const auto dir = std::filesystem::path(LV_FIXTURES_DIR) / "codec" / "malformed";
    std::vector<std::string> names;
    // The hand-made hostile files; the fuzzer's finds are replayed by the tests.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("fuzz-", 0) != 0) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting keeps the report in the same order from run to run.
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        benchmark::RegisterBenchmark(("BM_HostileFile/" + name).c_str(), BM_HostileFile, name)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    registerHostileFiles();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Evaluating these arguments builds the photo and both files now; several timed bodies call
    // the accessors themselves and would otherwise include that work.
    std::printf("input: %dx%d, JPEG %zu bytes (quality %d), PNG %zu bytes\n", benchWidth, benchHeight,
                photoJpeg().size(), jpegQuality, photoPng().size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
