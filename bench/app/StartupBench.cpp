// From starting the editor with a 4000 × 3000 PNG on its command line to the
// window showing that document, beside decoding the same file alone, which
// no start-up can go below (the floor). The editor runs as a child process
// on the offscreen platform and ends itself once the document is shown
// (LITHOVANTA_EXIT_WHEN=document-shown), printing when its window was first
// painted and when the document appeared; its processor time comes from the
// operating system's account of the child.
//
// The same for a project of 20 layers (2000 × 1500 pictures on a 4000 × 3000
// canvas) to its first canvas frame, beside the store's reading of the
// package alone.
//
// The project's floor is given twice: read in this process, where memory
// freed by the run before is reused, and in a fresh process, where every page
// is new as it is to the editor.
//
// Reported per run: wall milliseconds (the benchmark's time), cpu_ms (user +
// system of the whole process), first_paint_ms and document_ms. The goal:
// the editor's cpu_ms exceeds the floor's by no more than 300, and the first
// paint comes before the document (the picture is decoded off the main thread).

#include "import/ImageDecoding.h"
#include "model/ImageLayer.h"
#include "model/ProjectDocument.h"
#include "project/ImageExporter.h"
#include "project/ProjectStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace lv;
namespace fs = std::filesystem;

constexpr int pictureWidth = 4000, pictureHeight = 3000;

fs::path workFolder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("lv-startup-bench-" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// A photograph-like picture: gradients, edges and some noise, so that the
// PNG is of a realistic size.
const fs::path& picture()
{
    static const fs::path path = [] {
        auto bitmap = gfx::Bitmap::make(pictureWidth, pictureHeight, gfx::PixelFormat::rgba8Premultiplied);
        uint32_t noise = 12345;
        for (int y = 0; y < pictureHeight; ++y) {
            uint8_t* row = bitmap->row(y);
            for (int x = 0; x < pictureWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int n = int(noise >> 28) - 8;
                row[4 * x + 0] = uint8_t(std::clamp(x * 255 / pictureWidth + n, 0, 255));
                row[4 * x + 1] = uint8_t(std::clamp(y * 255 / pictureHeight + n, 0, 255));
                row[4 * x + 2] = uint8_t(((x / 400 + y / 300) % 2) ? 200 : 60);
                row[4 * x + 3] = 255;
            }
        }
        const auto png = ImageExporter::makePNG(ExportRaster{std::move(*bitmap).intoImage(), 72});
        const fs::path file = workFolder() / "photo.png";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return file;
    }();
    return path;
}

constexpr int projectLayers = 20, layerWidth = 2000, layerHeight = 1500;

// A package of 20 layers, each a picture of its own (so that none is decoded
// twice), spread over the canvas.
const fs::path& project()
{
    static const fs::path path = [] {
        CanvasDocument document;
        document.id = Uuid::random();
        document.width = pictureWidth;
        document.height = pictureHeight;
        uint32_t noise = 777;
        for (int i = 0; i < projectLayers; ++i) {
            auto bitmap = gfx::Bitmap::make(layerWidth, layerHeight, gfx::PixelFormat::rgba8Premultiplied);
            for (int y = 0; y < layerHeight; ++y) {
                uint8_t* row = bitmap->row(y);
                for (int x = 0; x < layerWidth; ++x) {
                    noise = noise * 1664525u + 1013904223u;
                    const int n = int(noise >> 29);
                    row[4 * x + 0] = uint8_t((x * 255 / layerWidth + i * 13 + n) & 0xFF);
                    row[4 * x + 1] = uint8_t((y * 255 / layerHeight + n) & 0xFF);
                    row[4 * x + 2] = uint8_t(((x / 250 + y / 250 + i) % 2) ? 180 : 40);
                    row[4 * x + 3] = 255;
                }
            }
            ImportedImage image;
            image.image = std::move(*bitmap).intoImage();
            image.thumbnail = image.image;
            image.name = "Layer " + std::to_string(i + 1);
            document.layers.push_back(ImageLayer::fromImportedImage(std::move(image), (i % 5) * 500.0, (i / 5) * 500.0));
        }
        const fs::path package = workFolder() / "twenty.lith";
        const auto written = ProjectStore::write(makeProjectSnapshot(document, std::nullopt), package, std::nullopt);
        if (!written) std::fprintf(stderr, "the project could not be written: %s\n", written.error().message().c_str());
        return package;
    }();
    return path;
}

double cpuMilliseconds(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct EditorRun {
    double wallMs = 0, cpuMs = 0, firstPaintMs = -1, documentMs = -1;
    bool ok = false;
};

EditorRun runEditor(const fs::path& file)
{
    const fs::path report = workFolder() / "report.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const std::string config = (workFolder() / "config").string();
        // A display name of its own, so that no running editor takes the file over.
        const std::string display = "bench-" + std::to_string(getpid());
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("LITHOVANTA_EXIT_WHEN", "document-shown", 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("DISPLAY", display.c_str(), 1);
        if (!freopen(report.c_str(), "w", stderr)) _exit(126);
        execl(LV_LITHOVANTA_BINARY, LV_LITHOVANTA_BINARY, file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    EditorRun run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.cpuMs = cpuMilliseconds(usage);
    // The editor's own report among whatever else it says on its error output.
    std::ifstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        double value = 0;
        if (std::sscanf(line.c_str(), "first-paint-ms %lf", &value) == 1) run.firstPaintMs = value;
        if (std::sscanf(line.c_str(), "document-shown-ms %lf", &value) == 1) run.documentMs = value;
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.documentMs >= 0;
    return run;
}

void startupWith(benchmark::State& state, const fs::path& file)
{
    double cpu = 0, paint = 0, document = 0;
    for (auto _ : state) {
        const EditorRun run = runEditor(file);
        if (!run.ok) {
            state.SkipWithError("the editor did not show the document");
            return;
        }
        state.SetIterationTime(run.wallMs / 1e3);
        cpu += run.cpuMs;
        paint += run.firstPaintMs;
        document += run.documentMs;
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = cpu / n;
    state.counters["first_paint_ms"] = paint / n;
    state.counters["document_ms"] = document / n;
}

void startupWithPicture(benchmark::State& state) { startupWith(state, picture()); }
void startupWithProject(benchmark::State& state) { startupWith(state, project()); }

// The project's floor: the store reading the package alone, in process.
void loadProjectAlone(benchmark::State& state)
{
    const fs::path& package = project();
    double cpu = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        auto loaded = ProjectStore::load(package);
        if (!loaded) {
            state.SkipWithError("the project could not be read");
            return;
        }
        benchmark::DoNotOptimize(loaded);
        const auto end = std::chrono::steady_clock::now();
        getrusage(RUSAGE_SELF, &after);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        cpu += cpuMilliseconds(after) - cpuMilliseconds(before);
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

// A floor as a program of its own: a fresh process (this one, started
// again) that loads the same libraries, reads the file once and ends. Its
// memory is new to it, as the editor's is.
void readInAFreshProcess(benchmark::State& state, const fs::path& file, const char* mode)
{
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", "lv_startup_bench", mode, file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the decoding process failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += cpuMilliseconds(usage);
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

void decodeInAFreshProcess(benchmark::State& state) { readInAFreshProcess(state, picture(), "--decode-child"); }
void loadProjectInAFreshProcess(benchmark::State& state) { readInAFreshProcess(state, project(), "--load-child"); }

// The floor: the same file decoded alone, as the editor decodes it.
void decodeAlone(benchmark::State& state)
{
    const fs::path& file = picture();
    double cpu = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        auto decoded = ImageImporter().decode(file, true, int64_t(pictureWidth) * pictureHeight);
        benchmark::DoNotOptimize(decoded);
        const auto end = std::chrono::steady_clock::now();
        getrusage(RUSAGE_SELF, &after);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        cpu += cpuMilliseconds(after) - cpuMilliseconds(before);
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

} // namespace

BENCHMARK(decodeAlone)->Name("startup/png-4000x3000/decode-alone")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(decodeInAFreshProcess)->Name("startup/png-4000x3000/decode-process")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(startupWithPicture)->Name("startup/png-4000x3000/lithovanta")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(loadProjectAlone)->Name("startup/project-20-layers/load-alone")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(loadProjectInAFreshProcess)->Name("startup/project-20-layers/load-process")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(startupWithProject)->Name("startup/project-20-layers/lithovanta")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--decode-child") == 0) {
        auto decoded = ImageImporter().decode(argv[2], true, int64_t(pictureWidth) * pictureHeight);
        return decoded ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--load-child") == 0) return ProjectStore::load(argv[2]) ? 0 : 1;
    // --keep leaves the picture and the project behind for profiling the editor by hand.
    bool keep = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (keep) {
        (void)picture();
        (void)project();
        std::fprintf(stderr, "kept: %s\n", workFolder().c_str());
        return 0;
    }
    std::error_code ignored;
    fs::remove_all(workFolder(), ignored);
    return 0;
}
