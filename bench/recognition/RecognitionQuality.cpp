// Quality of the classical recognition on composites with known masks (made
// by make_composites.py): for every case the intersection over union of
// Select Subject's mask and of an Object click at the object's most interior
// pixel, then the median and the 10th percentile over all cases, over the
// cases with clear contrast and over each kind of case. Pictures without a
// subject count how often the answer is "no subject" (and pictures with one
// how often it wrongly is); a click on the background near each corner
// should select nothing. A report, never a pass or fail.
//   lv_recognition_quality <folder with cases.txt> [contrast threshold]
// LV_QUALITY_THREADS sets how many cases run at once (4 by default);
// LV_QUALITY_MASKS names a folder to keep each case's Select Subject mask in
// (PGM), and its Object click's as <case>.object.pgm, for a look.

#include "platform/gfx/PathCoverage.h"
#include "recognition/SubjectRemoval.h"
#include "selection/ObjectSelection.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lv;

bool readNetpbm(const std::string& path, const char* magic, int channels, int& w, int& h, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string kind;
    int maxValue = 0;
    in >> kind >> w >> h >> maxValue;
    in.get();
    if (!in || kind != magic || maxValue != 255 || w <= 0 || h <= 0 || w > 20000 || h > 20000) return false;
    bytes.resize(size_t(w) * size_t(h) * size_t(channels));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(in);
}

double iou(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int64_t both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / double(either) : 1;
}

std::vector<uint8_t> filled(const gfx::Path& path, int w, int h)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
    gfx::PathCoverage coverage(path, gfx::AffineTransform::identity(), gfx::FillRule::nonZero, false, gfx::IntRect{0, 0, w, h});
    if (!coverage.isEmpty()) coverage.rasterizeRows(0, h, out.data() + coverage.bounds().x, size_t(w));
    for (auto& v : out) v = v >= 128;
    return out;
}

struct Figures {
    double median = 0, tenth = 0;
    size_t count = 0;
};

Figures figures(std::vector<double> values)
{
    Figures f;
    f.count = values.size();
    if (values.empty()) return f;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[size_t(q * double(values.size() - 1) + 0.5)]; };
    f.median = at(0.5);
    f.tenth = at(0.1);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <cases folder> [contrast threshold]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const double clear = argc > 2 ? std::stod(argv[2]) : 20;
    std::ifstream cases(folder + "/cases.txt");
    struct Case {
        std::string name, kind;
        int cx = 0, cy = 0;
        double contrast = 0;
        // Results.
        bool readable = false, noSubject = false;
        double subject = 0, selectedShare = 0, object = 0, objectShare = 0;
        int backgroundClicks = 0, backgroundClicksTook = 0;
    };
    std::vector<Case> all;
    for (std::string line; std::getline(cases, line);) {
        std::istringstream fields(line);
        Case c;
        if (!(fields >> c.name >> c.cx >> c.cy >> c.contrast)) continue;
        if (!(fields >> c.kind)) c.kind = "object";
        all.push_back(c);
    }
    // The cases run side by side, a few at a time (each one's own work is
    // mostly one thread); the figures do not depend on the order.
    std::atomic<size_t> next = 0;
    const auto work = [&] {
        for (size_t i = next++; i < all.size(); i = next++) {
            Case& c = all[i];
            int w = 0, h = 0, tw = 0, th = 0;
            std::vector<uint8_t> rgb, truth;
            if (!readNetpbm(folder + "/" + c.name + ".ppm", "P6", 3, w, h, rgb) ||
                !readNetpbm(folder + "/" + c.name + ".pgm", "P5", 1, tw, th, truth) || tw != w || th != h)
                continue;
            c.readable = true;
            auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t* p = bitmap->row(y) + 4 * x;
                    std::copy_n(rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3, 3, p);
                    p[3] = 255;
                }
            const gfx::ImageRef image = std::move(*bitmap).intoImage();
            for (auto& v : truth) v = v >= 128;
            if (auto mask = SubjectRemoval::findSubjectMask(*image)) {
                std::vector<uint8_t> m(size_t(w) * size_t(h));
                const gfx::PixelView px = (*mask)->pixels();
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        m[size_t(y) * size_t(w) + size_t(x)] = px.data[size_t(y) * px.rowBytes + size_t(x)] >= 128;
                c.subject = iou(m, truth);
                if (const char* keep = std::getenv("LV_QUALITY_MASKS")) {
                    std::ofstream out(std::string(keep) + "/" + c.name + ".pgm", std::ios::binary);
                    out << "P5\n" << w << " " << h << "\n255\n";
                    for (auto v : m) out.put(char(v ? 255 : 0));
                }
                c.selectedShare = double(std::count(m.begin(), m.end(), uint8_t(1))) / double(m.size());
            } else {
                c.noSubject = mask.error().code == recognition::RecognitionError::Code::noSubject;
            }
            const auto path = ObjectSelection::objectPath(*image, 0, false, c.cx + 0.5, c.cy + 0.5);
            if (path && *path) {
                const auto m = filled(**path, w, h);
                c.object = iou(m, truth);
                if (const char* keep = std::getenv("LV_QUALITY_MASKS")) {
                    std::ofstream out(std::string(keep) + "/" + c.name + ".object.pgm", std::ios::binary);
                    out << "P5\n" << w << " " << h << "\n255\n";
                    for (auto v : m) out.put(char(v ? 255 : 0));
                }
                c.objectShare = double(std::count(m.begin(), m.end(), uint8_t(1))) / double(m.size());
            }
            // A click on the background 6 pixels in from each corner selects nothing.
            for (const auto& [bx, by] : {std::pair{6, 6}, std::pair{w - 7, 6}, std::pair{6, h - 7}, std::pair{w - 7, h - 7}}) {
                if (truth[size_t(by) * size_t(w) + size_t(bx)]) continue;
                ++c.backgroundClicks;
                const auto at = ObjectSelection::objectPath(*image, 0, false, bx + 0.5, by + 0.5);
                if (at && *at) ++c.backgroundClicksTook;
            }
        }
    };
    std::vector<std::thread> workers;
    const char* threads = std::getenv("LV_QUALITY_THREADS");
    const unsigned count = threads ? unsigned(std::max(1, std::atoi(threads))) : std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
    for (auto& t : workers) t.join();

    // The composites name their backdrop last ("…_on_<backdrop>"). The sample
    // photos among the backdrops hold a subject of their own (a cup, a
    // person, a cat, a rocket, a motorcycle) that the truth leaves out, so
    // that a subject finder taking every subject scores low on them for the
    // photo's subject it rightly finds; the plain textures hold none.
    const auto onOwnSubject = [](const std::string& name) {
        const size_t on = name.rfind("_on_");
        if (on == std::string::npos) return false;
        const std::string backdrop = name.substr(on + 4, name.find('_', on + 4) - (on + 4));
        return backdrop != "grass" && backdrop != "gravel" && backdrop != "brick";
    };
    std::vector<double> subjectAll, subjectClear, objectAll, objectClear;
    std::vector<double> subjectClearPlain, subjectClearPhoto, objectClearPlain, objectClearPhoto;
    std::map<std::string, std::vector<double>> subjectByKind, objectByKind;
    int withSubject = 0, missedSubject = 0, withoutSubject = 0, saidNoSubject = 0, noSubjectClickTook = 0;
    int backgroundClicks = 0, backgroundClicksTook = 0;
    for (const Case& c : all) {
        if (!c.readable) {
            std::fprintf(stderr, "%s: unreadable\n", c.name.c_str());
            continue;
        }
        backgroundClicks += c.backgroundClicks;
        backgroundClicksTook += c.backgroundClicksTook;
        if (c.kind != "none") {
            std::printf("%-48s %-10s contrast %5.1f  subject %s  object IoU %.3f  corner clicks taken %d\n",
                        c.name.c_str(), c.kind.c_str(), c.contrast,
                        c.noSubject ? "none     " : ("IoU " + std::to_string(c.subject).substr(0, 5)).c_str(), c.object,
                        c.backgroundClicksTook);
            ++withSubject;
            missedSubject += c.noSubject;
            subjectAll.push_back(c.subject);
            objectAll.push_back(c.object);
            subjectByKind[c.kind].push_back(c.subject);
            objectByKind[c.kind].push_back(c.object);
            if (c.contrast >= clear) {
                subjectClear.push_back(c.subject);
                objectClear.push_back(c.object);
                (onOwnSubject(c.name) ? subjectClearPhoto : subjectClearPlain).push_back(c.subject);
                (onOwnSubject(c.name) ? objectClearPhoto : objectClearPlain).push_back(c.object);
            }
        } else {
            std::printf("%-48s %-10s subject %s  centre click took %.1f %%  corner clicks taken %d\n", c.name.c_str(),
                        c.kind.c_str(),
                        c.noSubject ? "none (right)" : ("found " + std::to_string(int(100 * c.selectedShare)) + " %").c_str(),
                        100 * c.objectShare, c.backgroundClicksTook);
            ++withoutSubject;
            saidNoSubject += c.noSubject;
            noSubjectClickTook += c.objectShare > 0;
        }
    }
    const auto report = [](const std::string& what, const std::vector<double>& v) {
        const Figures f = figures(v);
        std::printf("%-44s cases %3zu  median IoU %.3f  10th percentile %.3f\n", what.c_str(), f.count, f.median, f.tenth);
    };
    std::printf("\n");
    report("Select Subject, all composites", subjectAll);
    report("Select Subject, clear contrast", subjectClear);
    report("  on plain textures", subjectClearPlain);
    report("  on photos with a subject of their own", subjectClearPhoto);
    for (const auto& [kind, v] : subjectByKind) report("Select Subject, " + kind, v);
    report("Object click, all composites", objectAll);
    report("Object click, clear contrast", objectClear);
    report("  on plain textures", objectClearPlain);
    report("  on photos with a subject of their own", objectClearPhoto);
    for (const auto& [kind, v] : objectByKind) report("Object click, " + kind, v);
    std::printf("No-subject pictures answered \"no subject\": %d of %d (a centre click selected something on %d)\n",
                saidNoSubject, withoutSubject, noSubjectClickTook);
    std::printf("Pictures with a subject answered \"no subject\": %d of %d\n", missedSubject, withSubject);
    std::printf("Background clicks near a corner that selected something: %d of %d\n", backgroundClicksTook,
                backgroundClicks);
    return 0;
}
