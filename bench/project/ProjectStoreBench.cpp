// Saving and opening a project of 20 layers of 4096 × 4096, each with a mask,
// on all cores; in the same run GIMP 2.10 saving and loading the same layers
// (the very PNG files of the package, masks included) as XCF in batch mode,
// and the serial floor: the same PNGs encoded, and decoded, one after another
// with libpng on one core (and, to show how saving spreads its own work, our
// encoder on one core, over every picture and over one layer alone). bench/project/run-bench.sh runs this program;
// `scripts/install-deps --bench-peers` installs GIMP, without which its rows
// are skipped.
//
// Peak memory of opening is measured in a fresh process of this program
// (`--peak PACKAGE`) and compared with the bytes of the decoded pixels.
//
// The pictures are photo-like (smooth fields with fine noise); every other
// layer has transparent areas, so that both ways of writing a layer count.

#include "BenchReport.h"

#include "platform/base/Parallel.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PngReader.h"
#include "platform/gfx/Thumbnail.h"
#include "project/ProjectStore.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The pictures, masks and document share this edge. At 4 bytes a pixel a layer holds 4096 × 4096 ×
// 4 = 67,108,864 bytes and its gray mask a quarter of that, so 20 layers with masks decode to
// about 1.68 GB of pixels.
constexpr int side = 4096;
// Must stay at 2 or more, since encodeOneLayer takes layers[1]. The GIMP script gets the same
// number, and runGimpPeer compares it with the layer count of the reloaded XCF.
constexpr int layerCount = 20;

// The folder is picked and created on the first call and then kept for the process.
// LV_PROJECT_BENCH_DIR overrides the place under the temporary directory, for instance to measure
// another disk.
fs::path benchFolder()
{
    static const fs::path folder = [] {
        const char* chosen = std::getenv("LV_PROJECT_BENCH_DIR");
        fs::path f = chosen ? fs::path(chosen) : fs::temp_directory_path() / "lv-project-bench";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The same index gives the same pixels in every run. Odd indexes get varying alpha, even ones are
// opaque.
lv::gfx::ImageRef layerPicture(int index)
{
    auto bitmap = lv::gfx::Bitmap::make(side, side, lv::gfx::PixelFormat::rgba8Premultiplied);
    // The smooth field is a sum of one term per column and one per row, so the sines are computed
    // 2 × 4096 times instead of once per pixel. wx stays within ±90 and wy within ±80, so v below
    // runs from about -42 to 298, which is why the channels are clamped.
    std::vector<float> wx(side), wy(side);
    for (int i = 0; i < side; ++i) {
        wx[size_t(i)] = float(60 * std::sin(i / (53.0 + 7 * index)) + 30 * std::sin(i / 11.0 + index));
        wy[size_t(i)] = float(60 * std::cos(i / (71.0 + 5 * index)) + 20 * std::sin(i / 17.0));
    }
    const bool transparentAreas = index % 2 == 1;
    lv::parallelFor(0, side, 16, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            // The noise is seeded from the row number, not carried over from the row before, so
            // the picture does not depend on how parallelFor divides the rows among threads.
            uint32_t noise = uint32_t(y * 2654435761u + index);
            uint8_t* p = bitmap->row(int(y));
            for (int x = 0; x < side; ++x, p += 4) {
                noise = noise * 1664525u + 1013904223u;
                const float v = 128 + wx[size_t(x)] + wy[size_t(y)];
                // The top three bits give 0 to 7, so n is between -4 and 3. The high bits of such
                // a generator are far less regular than its low ones.
                const int n = int(noise >> 29) - 4;
                // Alpha follows the smooth field without the noise: v = 64 or less is fully
                // transparent, v = 128 gives 128, and from 191.5 upwards the pixel is opaque.
                const int a = transparentAreas ? std::clamp(int(v * 2 - 128), 0, 255) : 255;
                const int c[3] = {std::clamp(int(v) + n, 0, 255), std::clamp(int(v * 0.8f) + 20 + n, 0, 255),
                                  std::clamp(int(255 - v) + n, 0, 255)};
                // Premultiplies with rounding: c = 200 at a = 128 gives (25600 + 127) / 255 = 100.
                // The result never exceeds a, since c = 255 gives exactly a, as premultiplied
                // pixels require.
                for (int k = 0; k < 3; ++k) p[k] = uint8_t((c[k] * a + 127) / 255);
                p[3] = uint8_t(a);
            }
        }
    });
    return std::move(*bitmap).intoImage();
}

// A radial falloff whose centre moves down 40 pixels with each index, so that the masks differ
// from one another.
lv::gfx::ImageRef maskPicture(int index)
{
    auto bitmap = lv::gfx::Bitmap::make(side, side, lv::gfx::PixelFormat::gray8);
    lv::parallelFor(0, side, 64, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            uint8_t* p = bitmap->row(int(y));
            for (int x = 0; x < side; ++x) {
                // Distance from the centre at x = 2048, y = 2048 + 40 × index. The value drops by
                // 1 every 8 pixels: 255 in the centre, 155 at a distance of 800, and 0 from 2040
                // outwards.
                const double d = std::hypot(x - side / 2.0, double(y) - side / 2.0 - index * 40);
                p[x] = uint8_t(std::clamp(255.0 - d / 8, 0.0, 255.0));
            }
        }
    });
    return std::move(*bitmap).intoImage();
}

// Built on the first call and kept until the process ends, so the save and encode benchmarks work
// on the same pixels. They call it before their timed loops, which keeps the generating of the
// pictures out of the figures.
const lv::ProjectSnapshot& benchSnapshot()
{
    static const lv::ProjectSnapshot snapshot = [] {
        lv::ProjectSnapshot s;
        s.manifest.documentID = lv::Uuid::random();
        s.manifest.width = s.manifest.height = side;
        s.manifest.resolution = 300;
        for (int i = 0; i < layerCount; ++i) {
            lv::ProjectLayerRecord r;
            r.id = lv::Uuid::random();
            r.name = "Layer " + std::to_string(i + 1);
            r.transform = {{0, 0}, {double(side), double(side)}, 0, false, false, lv::LayerSampling::high};
            // The record's id ties everything together: the file names are derived from it and
            // both maps are keyed by it. The encoding loops look pictures up with at(r.id), which
            // throws if a layer lacks its image or mask.
            r.imageFile = lv::layerImageFileName(r.id);
            r.maskFile = lv::layerMaskFileName(r.id);
            s.images[r.id] = {layerPicture(i), nullptr, r.name, nullptr};
            s.masks[r.id] = {maskPicture(i), nullptr, "Layer Mask", nullptr};
            s.manifest.layers.push_back(r);
        }
        return s;
    }();
    return snapshot;
}

// Sums in 64 bits: with these sizes the total would pass the 32-bit signed limit from 26 layers
// on. It serves both the snapshot made here and one loaded from disk.
int64_t decodedBytes(const lv::ProjectSnapshot& s)
{
    int64_t bytes = 0;
    for (const auto& [id, asset] : s.images) bytes += int64_t(asset.image->byteCount());
    for (const auto& [id, asset] : s.masks) bytes += int64_t(asset.image->byteCount());
    return bytes;
}

// The package every opening reads, written once.
fs::path benchPackage()
{
    // A package left by an earlier run is taken as it is if it loads, and then the pictures need
    // not be generated. After a change to the pictures, side or layerCount, clear the folder so
    // that a new one is written.
    static const fs::path package = [] {
        const fs::path p = benchFolder() / "Bench.lith";
        if (!lv::ProjectStore::load(p)) {
            const auto written = lv::ProjectStore::write(benchSnapshot(), p, std::nullopt);
            if (!written) {
                std::fprintf(stderr, "cannot write the package: %s\n", written.error().message().c_str());
                // The openings, the decoding floor and the GIMP rows all need this package, so the
                // whole program ends here instead of failing in each of them.
                std::exit(1);
            }
        }
        return p;
    }();
    return package;
}

// The picture files of the package in record order (image, then mask).
std::vector<fs::path> packagePictures()
{
    // Even positions hold images and odd ones masks; runGimpPeer names its copies by this order.
    // Both file names are dereferenced unchecked, so each layer of the package must have a mask,
    // as benchSnapshot provides. The full load for the manifest happens outside the callers' timed
    // sections.
    std::vector<fs::path> files;
    const auto manifest = lv::ProjectStore::load(benchPackage());
    for (const auto& r : manifest->manifest.layers) {
        files.push_back(benchPackage() / "images" / *r.imageFile);
        files.push_back(benchPackage() / "images" / *r.maskFile);
    }
    return files;
}

// Collects seconds from the benchmarks for printSummary. A value stays empty when its benchmark
// was filtered out or stopped with an error, and the summary then prints n/a for the rows that use
// it.
struct Figures {
    std::optional<double> saveSeconds, openSeconds, serialEncodeSeconds, serialDecodeSeconds, oneCoreEncodeSeconds;
    std::optional<double> gimpSaveSeconds, gimpOpenSeconds;
    std::optional<double> oneLayerSeconds, oneLayerOneCoreSeconds, saveNewSeconds;
} figures;

// The target is not removed between iterations, so from the second one on the save replaces an
// existing package; BM_SaveNewProject covers the other case.
void BM_SaveProject(benchmark::State& state)
{
    const lv::ProjectSnapshot& snapshot = benchSnapshot();
    const fs::path target = benchFolder() / "Saved.lith";
    // Starts above any real duration, so the first iteration always replaces it. The fastest
    // iteration is kept because disturbances from the rest of the system can only add time.
    double best = 1e30;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto written = lv::ProjectStore::write(snapshot, target, std::nullopt);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        // Returning here leaves figures.saveSeconds empty, so the time of a failed save, already
        // taken into best, never reaches the summary.
        if (!written) {
            state.SkipWithError(written.error().message().c_str());
            return;
        }
    }
    figures.saveSeconds = best;
    state.counters["decoded_MB"] = double(decodedBytes(snapshot)) / 1e6;
}
// Real time is needed because the work spreads over several threads, and the main thread's CPU
// time would leave the others out. The count is fixed at 3, so the library does not look for one
// of its own.
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same save where no package is there yet (a first save, Save As): what
// the save over a package spends beyond it is the old package's removal.
void BM_SaveNewProject(benchmark::State& state)
{
    const lv::ProjectSnapshot& snapshot = benchSnapshot();
    const fs::path target = benchFolder() / "New.lith";
    double best = 1e30;
    for (auto _ : state) {
        state.PauseTiming();
        // Removing the last iteration's package is kept out of both clocks: the library's is
        // paused, and the local one starts after it has resumed.
        fs::remove_all(target);
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto written = lv::ProjectStore::write(snapshot, target, std::nullopt);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        if (!written) {
            state.SkipWithError(written.error().message().c_str());
            return;
        }
    }
    // Gives the disk space back; the next run does not need this package.
    fs::remove_all(target);
    figures.saveNewSeconds = best;
}
BENCHMARK(BM_SaveNewProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The package is made ready before the loop, so writing it on a first run is not counted.
void BM_OpenProject(benchmark::State& state)
{
    const fs::path package = benchPackage();
    double best = 1e30;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto loaded = lv::ProjectStore::load(package);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        if (!loaded) {
            state.SkipWithError(loaded.error().message().c_str());
            return;
        }
        // Keeps the compiler from dropping the load as unused. The project is freed at the end of
        // the iteration, after best was taken, so the summary's figure leaves out the freeing
        // while the library's own row includes it.
        benchmark::DoNotOptimize(loaded);
    }
    figures.openSeconds = best;
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// libpng writing one PNG at its fastest zlib level with the Up filter, the
// filter ours uses.
std::vector<uint8_t> libpngEncode(const lv::gfx::Image& image)
{
    // Collects the PNG in memory, so this floor contains encoding without any disk writing.
    struct Out {
        std::vector<uint8_t> bytes;
    } out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng takes plain function pointers, so the lambdas cannot capture; the buffer travels as
    // the I/O pointer and is fetched back with png_get_io_ptr. The flush callback is empty because
    // nothing is buffered outside the vector.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            auto* o = static_cast<Out*>(png_get_io_ptr(p));
            o->bytes.insert(o->bytes.end(), data, data + length);
        },
        [](png_structp) {});
    const bool gray = image.isGray();
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    const lv::gfx::PixelView pixels = image.pixels();
    // One row of straight RGBA, reused for the whole picture. Gray rows are passed to libpng
    // directly and do not touch it.
    std::vector<uint8_t> row(size_t(pixels.width) * 4);
    for (int y = 0; y < int(pixels.height); ++y) {
        if (gray) {
            png_write_row(png, pixels.row(y));
            continue;
        }
        // Straight colour, as PNG keeps it.
        const uint8_t* src = pixels.row(y);
        for (int x = 0; x < int(pixels.width); ++x) {
            const int a = src[4 * x + 3];
            // Undoes the premultiplying with rounding: 100 at a = 128 gives (25500 + 64) / 128 =
            // 199, so a colour that began as 200 can come back one lower. Alpha 0 has no colour to
            // recover and would divide by zero, so it is written as 0. The min keeps a channel
            // larger than its alpha from wrapping around in a byte.
            for (int c = 0; c < 3; ++c) row[4 * x + c] = a ? uint8_t(std::min(255, (255 * src[4 * x + c] + a / 2) / a)) : 0;
            row[4 * x + 3] = uint8_t(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A member of a local is not moved implicitly on return, so without std::move the encoded
    // bytes would be copied inside the timed section.
    return std::move(out.bytes);
}

// The serial floor: the same pictures encoded one after another with libpng.
void BM_PngEncodeSerialFloor(benchmark::State& state)
{
    const lv::ProjectSnapshot& snapshot = benchSnapshot();
    for (auto _ : state) {
        // One clock spans all 40 pictures, image and mask for each of the 20 layers. The figure is
        // overwritten rather than compared with a best value, which fits the single iteration
        // registered below.
        const auto start = Clock::now();
        for (const auto& r : snapshot.manifest.layers)
            for (const auto* pictures : {&snapshot.images, &snapshot.masks}) {
                auto png = libpngEncode(*pictures->at(r.id).image);
                benchmark::DoNotOptimize(png);
            }
        figures.serialEncodeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
}
BENCHMARK(BM_PngEncodeSerialFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Our own encoder on one core, pictures one after another: how far saving
// spreads the same work over the cores.
void BM_OurEncoderOneCore(benchmark::State& state)
{
    const lv::ProjectSnapshot& snapshot = benchSnapshot();
    for (auto _ : state) {
        const auto start = Clock::now();
        // The limit covers the work inside the encoder as well as the loop, so dividing this
        // figure by the save's shows the gain from the cores. The save also writes files, which
        // this does not.
        lv::withMaxConcurrency(1, [&] {
            for (const auto& r : snapshot.manifest.layers)
                for (const auto* pictures : {&snapshot.images, &snapshot.masks}) {
                    auto png = lv::codec::encodePng(pictures->at(r.id).image->pixels(), {});
                    benchmark::DoNotOptimize(png);
                }
        });
        figures.oneCoreEncodeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
}
BENCHMARK(BM_OurEncoderOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One layer (the first with transparent areas) encoded on every core and on
// one: how far a single picture, which a save of few layers or the last
// picture of a save is, spreads over the cores.
void encodeOneLayer(benchmark::State& state, int threads, std::optional<double>& seconds)
{
    // Runs the same picture with the given thread limit and stores the best time in the figure
    // passed in, so the two benchmarks below differ in nothing but their limit.
    const lv::ProjectSnapshot& snapshot = benchSnapshot();
    const lv::gfx::Image& image = *snapshot.images.at(snapshot.manifest.layers[1].id).image;
    double best = 1e30;
    // The limit is set once around the whole benchmark loop, so setting it is not part of any
    // iteration.
    lv::withMaxConcurrency(threads, [&] {
        for (auto _ : state) {
            const auto start = Clock::now();
            // The sink ignores the bytes it is given, so neither collecting nor writing the file
            // adds to the encoding time.
            auto png = lv::codec::encodePng(image.pixels(), {}, [](std::span<const uint8_t>) { return true; });
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
            benchmark::DoNotOptimize(png);
        }
    });
    seconds = best;
}
// The thread count is that of the cores this process may use, the same number GIMP gets in its
// gimprc.
void BM_OneLayerAllCores(benchmark::State& state) { encodeOneLayer(state, lv::bench::availableCores(), figures.oneLayerSeconds); }
BENCHMARK(BM_OneLayerAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
void BM_OneLayerOneCore(benchmark::State& state) { encodeOneLayer(state, 1, figures.oneLayerOneCoreSeconds); }
BENCHMARK(BM_OneLayerOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Decodes the package's own picture files one by one. Reading them from disk is inside the timed
// section, as it is when a project is opened.
void BM_PngDecodeSerialFloor(benchmark::State& state)
{
    const auto files = packagePictures();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            auto reader = lv::codec::PngReader::open(
                [&in](uint8_t* out, size_t size) -> std::optional<size_t> {
                    // A read at the end of the file comes back short, and gcount reports what
                    // really arrived, down to 0 when nothing is left.
                    in.read(reinterpret_cast<char*>(out), std::streamsize(size));
                    return size_t(in.gcount());
                },
                {30000, 0});
            // Masks are gray files and decode to one byte a pixel, layers to four, so the floor
            // does not expand masks to RGBA.
            auto image = (*reader)->header().isGray8() ? (*reader)->readGray() : (*reader)->readRGBA();
            benchmark::DoNotOptimize(image);
        }
        figures.serialDecodeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
}
BENCHMARK(BM_PngDecodeSerialFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The system's peak figure for a process never falls, and this one may already hold the snapshot
// and earlier loads. A child that does nothing but open the package gives a peak that belongs to
// the opening.
void BM_OpenProjectPeakMemory(benchmark::State& state)
{
    // Must come before the child starts, because the child loads the package and does not create
    // it.
    const fs::path package = benchPackage();
    for (auto _ : state) {
        // Resolved here and not in the command, where /proc/self would name the process that reads
        // it rather than this program. It also works whatever the current directory or argv[0] is.
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        FILE* p = popen(("'" + self + "' --peak '" + package.string() + "'").c_str(), "r");
        double peakMB = 0, baseMB = 0, decodedMB = 0;
        // The order is that of the printf in main: peak, peak before opening, decoded bytes, all
        // in MB. A child that cannot load the package prints nothing, so fewer than three numbers
        // means failure.
        if (!p || std::fscanf(p, "%lf %lf %lf", &peakMB, &baseMB, &decodedMB) != 3) {
            if (p) pclose(p);
            state.SkipWithError("the measuring process failed");
            return;
        }
        pclose(p);
        state.counters["peak_rss_MB"] = peakMB;
        state.counters["before_open_MB"] = baseMB;
        state.counters["decoded_MB"] = decodedMB;
        // The peak includes what the process held before opening, so the ratio lies a little above
        // what the opening alone needs; 1.0 would mean no memory beyond the decoded pixels.
        state.counters["peak_per_decoded"] = peakMB / decodedMB;
    }
}
BENCHMARK(BM_OpenProjectPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// GIMP in batch mode builds an image of the package's layers and masks from
// the same PNG files, saves it as XCF and loads that XCF again; the script
// times the save and the load itself, so that GIMP's start-up does not count.
const char* gimpScript = R"SCM(
(define (now-ms) (let ((t (gettimeofday))) (+ (* 1000.0 (car t)) (/ (cadr t) 1000.0))))
(define (file i kind) (string-append kind (number->string i) ".png"))
(define (record name value) (call-with-output-file name (lambda (port) (display value port))))
(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE (file 0 "L") (file 0 "L")))))
  (let loop ((i 0))
    (when (< i COUNT)
      (let* ((layer (if (= i 0) (aref (cadr (gimp-image-get-layers img)) 0)
                        (car (gimp-file-load-layer RUN-NONINTERACTIVE img (file i "L")))))
             (m (car (gimp-file-load-layer RUN-NONINTERACTIVE img (file i "M"))))
             (mask (car (gimp-layer-create-mask layer ADD-MASK-WHITE))))
        (when (> i 0) (gimp-image-insert-layer img layer 0 0))
        (gimp-layer-add-mask layer mask)
        (gimp-image-insert-layer img m 0 0)
        (gimp-edit-copy m)
        (gimp-floating-sel-anchor (car (gimp-edit-paste mask FALSE)))
        (gimp-image-remove-layer img m))
      (loop (+ i 1))))
  (let ((t0 (now-ms)))
    (gimp-xcf-save 0 img (car (gimp-image-get-active-drawable img)) "bench.xcf" "bench.xcf")
    (record "save-ms.txt" (- (now-ms) t0))))
(let* ((t0 (now-ms)) (img (car (gimp-xcf-load 0 "bench.xcf" "bench.xcf"))))
  (record "open-ms.txt" (- (now-ms) t0))
  (record "layers.txt" (car (gimp-image-get-layers img))))
(gimp-quit 0)
)SCM";

// Saving and loading are timed in one GIMP run, so whichever of the two benchmarks comes first
// starts it and the other reuses its outcome. True means that both GIMP figures are set.
bool runGimpPeer(std::string& error)
{
    // Three states: unset means GIMP has not been tried, an empty string that it succeeded, and
    // any other text is the error to repeat on later calls.
    static std::optional<std::string> result;
    if (result) {
        error = *result;
        return error.empty();
    }
    result = std::string();
    if (std::system("command -v gimp >/dev/null 2>&1") != 0) {
        *result = "gimp is missing (scripts/install-deps --bench-peers installs it)";
        error = *result;
        return false;
    }
    const fs::path folder = benchFolder() / "gimp";
    // Leftovers must go: an old save-ms.txt could pass for the result of this run, and copy_file
    // throws when its target already exists.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto files = packagePictures();
    // Turns positions into the names the script builds: file 4 becomes L2.png and file 5 becomes
    // M2.png, the image and mask of the third layer.
    for (size_t i = 0; i < files.size(); ++i)
        fs::copy_file(files[i], folder / ((i % 2 ? "M" : "L") + std::to_string(i / 2) + ".png"));
    std::string script = gimpScript;
    // Replaces the first COUNT, five letters long, so the word must not appear anywhere earlier in
    // the script.
    script.replace(script.find("COUNT"), 5, std::to_string(layerCount));
    // The temporary stream closes at the end of the statement, so the script is completely on disk
    // before GIMP reads it.
    std::ofstream(folder / "bench.scm") << script;
    // GIMP's own thread count, as ours: the cores this process may use.
    std::ofstream(folder / "gimprc") << "(num-processors " << lv::bench::availableCores() << ")\n";
    // The script uses relative file names, so the shell changes into the folder first. GIMP runs
    // without a window, takes the script from standard input and leaves its messages in gimp.log.
    const std::string command =
        "cd '" + folder.string() + "' && gimp -i -n -d -f --gimprc=gimprc -b - < bench.scm > gimp.log 2>&1";
    // The exit status is not used; success is judged from the files the script writes.
    std::system(command.c_str());
    const auto readNumber = [&](const char* name) -> std::optional<double> {
        std::ifstream in(folder / name);
        double v = 0;
        if (in >> v) return v;
        return std::nullopt;
    };
    const auto save = readNumber("save-ms.txt"), open = readNumber("open-ms.txt"), layers = readNumber("layers.txt");
    // The script removes the helper layers it pasted the masks from, so the reloaded image must
    // have exactly layerCount layers. A missing layers.txt compares unequal as well.
    if (!save || !open || layers != double(layerCount)) {
        *result = "GIMP did not save and open the image (see " + (folder / "gimp.log").string() + ")";
        error = *result;
        return false;
    }
    figures.gimpSaveSeconds = *save / 1000;
    figures.gimpOpenSeconds = *open / 1000;
    // Drops the large XCF but keeps the log, the script and the timing files.
    fs::remove(folder / "bench.xcf");
    return true;
}

// The loop's own duration would include GIMP's start-up and the building of the image, so the time
// measured by the script is reported through SetIterationTime, which UseManualTime makes the
// library use.
void BM_GimpXcfSave(benchmark::State& state)
{
    std::string error;
    for (auto _ : state) {
        if (!runGimpPeer(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(*figures.gimpSaveSeconds);
    }
}
BENCHMARK(BM_GimpXcfSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// After BM_GimpXcfSave this just reads the stored figure, and when run alone it starts GIMP
// itself.
void BM_GimpXcfOpen(benchmark::State& state)
{
    std::string error;
    for (auto _ : state) {
        if (!runGimpPeer(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(*figures.gimpOpenSeconds);
    }
}
BENCHMARK(BM_GimpXcfOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Must run after the benchmarks, which fill figures. The goals are printed beside the ratios for
// the reader; missing one does not change the exit status.
void printSummary()
{
    const int cores = lv::bench::availableCores();
    std::printf("\n%d layers of %d x %d with masks, %d cores\n", layerCount, side, side, cores);
    // The ratio is the peer's time over ours, so above 1 means ours is faster: 2 s against 5 s
    // prints 2.50x. Without both times there is no ratio, and the row says n/a.
    const auto line = [](const char* what, std::optional<double> ours, std::optional<double> peer, const char* peerName,
                         const char* goal) {
        if (!ours || !peer) {
            std::printf("%-34s n/a\n", what);
            return;
        }
        std::printf("%-34s ours %8.3f s  %s %8.3f s  ratio %6.2fx  (goal %s)\n", what, *ours, peerName, *peer,
                    *peer / *ours, goal);
    };
    line("save vs GIMP XCF save", figures.saveSeconds, figures.gimpSaveSeconds, "GIMP", ">= 2x");
    line("open vs GIMP XCF load", figures.openSeconds, figures.gimpOpenSeconds, "GIMP", ">= 2x");
    // The goal against serial work grows with the machine, at 0.6 per core. std::to_string writes
    // six decimals and the first four characters are kept, so 8 cores give ">= 4.80x".
    const std::string goal = ">= " + std::to_string(0.6 * cores).substr(0, 4) + "x";
    line("save vs libpng encoding, serial", figures.saveSeconds, figures.serialEncodeSeconds, "serial", goal.c_str());
    line("open vs libpng decoding, serial", figures.openSeconds, figures.serialDecodeSeconds, "serial", goal.c_str());
    // The rows from here on show how the work spreads over the cores and have no goal.
    line("save vs our encoder on one core", figures.saveSeconds, figures.oneCoreEncodeSeconds, "1 core", "-");
    line("save new vs our encoder, one core", figures.saveNewSeconds, figures.oneCoreEncodeSeconds, "1 core", "-");
    line("one layer vs itself on one core", figures.oneLayerSeconds, figures.oneLayerOneCoreSeconds, "1 core", "-");
}

} // namespace

// The program has two roles: with --peak it is the child started by BM_OpenProjectPeakMemory,
// which opens one package and prints three numbers, otherwise it runs the benchmarks. The check
// comes before benchmark::Initialize, so the child prints nothing but those numbers.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--peak") {
        // Taken before the load, as the memory the program needs merely to be running.
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        const auto loaded = lv::ProjectStore::load(argv[2]);
        if (!loaded) return 1;
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        // Linux reports ru_maxrss in units of 1024 bytes, so 100,000 becomes 102.4 MB, the same
        // decimal unit as the decoded bytes beside it.
        std::printf("%f %f %f\n", double(after.ru_maxrss) * 1024 / 1e6, double(before.ru_maxrss) * 1024 / 1e6,
                    double(decodedBytes(*loaded)) / 1e6);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
