// A 24-megapixel DNG (6000 × 4000, written by the tests' DNG writer into the
// temporary folder on first use) developed at full size with the as-shot
// white balance into sRGB: our RawFile (open, unpack, develop into a
// premultiplied RGBA picture) beside dcraw_emu of the same LibRaw with the same
// options ("-w -o 1"), whose time is its whole process writing its picture to
// /dev/null. The preview at a long side of 800 is measured against our own
// full development.
//
// The figures are wall-clock times of one file each and the processor time
// of all its threads (cpu_s_per_file); pixels per second are sensor pixels.
#include "platform/codec/RawDecoder.h"

#include "support/DngWriter.h"

#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Processor seconds (user and system, all threads) of this process or of its
// ended children: the work done, less disturbed by a loaded machine than the
// wall clock.
double cpuSeconds(int who)
{
    struct rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int sensorWidth = 6000, sensorHeight = 4000;
constexpr int64_t budget = 200'000'000;

const std::filesystem::path& benchFile()
{
    static const std::filesystem::path file = [] {
        // Another file (for example a smaller one, for counting instructions
        // under valgrind); the pixel rates then speak of 24 megapixels still.
        if (const char* given = std::getenv("LV_RAW_BENCH_FILE")) return std::filesystem::path(given);
        const auto path = std::filesystem::temp_directory_path() / "lv-bench-24mp.dng";
        if (!std::filesystem::exists(path)) {
            lv::test::DngSpec spec;
            spec.width = sensorWidth, spec.height = sensorHeight;
            lv::test::writeDng(path, spec);
        }
        return path;
    }();
    return file;
}

void develop(benchmark::State& state, double longSideLimit)
{
    const auto& file = benchFile();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        auto raw = lv::codec::RawFile::open(file, budget);
        if (!raw) {
            state.SkipWithError(raw.error().detail.c_str());
            return;
        }
        lv::codec::RawDevelopOptions options;
        options.pixelBudget = budget;
        options.longSideLimit = longSideLimit;
        auto picture = raw->develop(options);
        if (!picture) {
            state.SkipWithError(picture.error().detail.c_str());
            return;
        }
        benchmark::DoNotOptimize(picture);
    }
    state.counters["cpu_s_per_file"] = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(sensorWidth) * sensorHeight);
}

void BM_DevelopFull(benchmark::State& state)
{
    develop(state, 0);
}
BENCHMARK(BM_DevelopFull)->Name("raw/develop-24MP/ours/threads:1")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer in this process: LibRaw called as dcraw_emu calls it ("-w -o 1"),
// ending with the same 8-bit picture in memory.
void BM_LibRawDirect(benchmark::State& state)
{
    const auto& file = benchFile();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        auto raw = std::make_unique<LibRaw>();
        raw->imgdata.params.use_camera_wb = 1;
        raw->imgdata.params.output_color = 1;
        int code = 0;
        libraw_processed_image_t* image = nullptr;
        if (raw->open_file(file.c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
            raw->dcraw_process() != LIBRAW_SUCCESS || !(image = raw->dcraw_make_mem_image(&code))) {
            state.SkipWithError("LibRaw failed");
            return;
        }
        benchmark::DoNotOptimize(image->data[0]);
        LibRaw::dcraw_clear_mem(image);
    }
    state.counters["cpu_s_per_file"] = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(sensorWidth) * sensorHeight);
}
BENCHMARK(BM_LibRawDirect)->Name("raw/develop-24MP/libraw/threads:1")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DcrawEmu(benchmark::State& state)
{
    const auto& file = benchFile();
    if (std::system("command -v dcraw_emu >/dev/null 2>&1") != 0) {
        state.SkipWithError("dcraw_emu (libraw-bin) is missing");
        return;
    }
    const std::string command = "dcraw_emu -w -o 1 -Z /dev/null '" + file.string() + "' >/dev/null 2>&1";
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("dcraw_emu failed");
            return;
        }
    }
    state.counters["cpu_s_per_file"] = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(sensorWidth) * sensorHeight);
}
BENCHMARK(BM_DcrawEmu)->Name("raw/develop-24MP/dcraw_emu/threads:1")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Preview800(benchmark::State& state)
{
    develop(state, 800);
}
BENCHMARK(BM_Preview800)->Name("raw/preview-800/ours/threads:1")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The sheet's previews after the first: the file stays unpacked between them.
void BM_PreviewUnpacked(benchmark::State& state)
{
    auto raw = lv::codec::RawFile::open(benchFile(), budget);
    if (!raw) {
        state.SkipWithError(raw.error().detail.c_str());
        return;
    }
    lv::codec::RawDevelopOptions options;
    options.pixelBudget = budget;
    options.longSideLimit = 800;
    for (auto _ : state) {
        auto picture = raw->develop(options);
        if (!picture) {
            state.SkipWithError(picture.error().detail.c_str());
            return;
        }
        benchmark::DoNotOptimize(picture);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sensorWidth) * sensorHeight);
}
BENCHMARK(BM_PreviewUnpacked)->Name("raw/preview-800-unpacked/ours/threads:1")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
