// Quality of the classical recognition on composites with known masks (made
// by make_composites.py, on backdrops without a subject of their own): for
// every case Select Subject's mask and an Object click at each object's most
// interior pixel, scored by the intersection over union and by the boundary
// F-measure at 2 pixels (how much of each outline lies within 2 pixels of the
// other); then the median and the 10th percentile over the clear cases and
// over each kind. Pictures of two objects count the clicks that take their
// own object (IoU at least 0.90); pictures without a subject count how often
// the answer is "no subject" (and pictures with one how often it wrongly is);
// a click on the background near each corner should select nothing. A
// report, never a pass or fail.
//   lv_recognition_quality <folder with cases.txt> [contrast threshold]
// LV_QUALITY_THREADS sets how many cases run at once (4 by default);
// LV_QUALITY_MASKS names a folder to keep each case's Select Subject mask in
// (PGM), and its Object clicks' as <case>.object<k>.pgm, for a look.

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

// Pixels of a mask on its outline: inside, with a 4-neighbour outside. The
// picture's frame is no outline (a subject the frame cuts ends there in the
// truth as in any answer).
std::vector<uint8_t> outlineOf(const std::vector<uint8_t>& m, int w, int h)
{
    std::vector<uint8_t> out(m.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (!m[i]) continue;
            out[i] = (x > 0 && !m[i - 1]) || (x + 1 < w && !m[i + 1]) || (y > 0 && !m[i - size_t(w)]) ||
                     (y + 1 < h && !m[i + size_t(w)]);
        }
    return out;
}

// The pixels within `reach` of an outline pixel.
std::vector<uint8_t> near(const std::vector<uint8_t>& outline, int w, int h, int reach)
{
    std::vector<uint8_t> out(outline.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!outline[size_t(y) * size_t(w) + size_t(x)]) continue;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    if (dx * dx + dy * dy <= reach * reach && x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                        out[size_t(y + dy) * size_t(w) + size_t(x + dx)] = 1;
        }
    return out;
}

// The boundary F-measure at 2 pixels: the share of the answer's outline
// within 2 pixels of the truth's (precision) and of the truth's within 2
// pixels of the answer's (recall), their harmonic mean.
double boundaryF(const std::vector<uint8_t>& answer, const std::vector<uint8_t>& truth, int w, int h)
{
    const auto a = outlineOf(answer, w, h), t = outlineOf(truth, w, h);
    const auto nearA = near(a, w, h, 2), nearT = near(t, w, h, 2);
    int64_t aCount = 0, tCount = 0, aHit = 0, tHit = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        aCount += a[i];
        tCount += t[i];
        aHit += a[i] && nearT[i];
        tHit += t[i] && nearA[i];
    }
    if (aCount == 0 && tCount == 0) return 1;
    if (aCount == 0 || tCount == 0) return 0;
    const double precision = double(aHit) / double(aCount), recall = double(tHit) / double(tCount);
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

struct Figures {
    double median = 0, tenth = 0;
    size_t count = 0;
};

// The median and the 10th percentile by the nearest rank.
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

void writeMask(const std::string& path, const std::vector<uint8_t>& m, int w, int h)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << w << " " << h << "\n255\n";
    for (auto v : m) out.put(char(v ? 255 : 0));
}

// What an own-object click must reach to count as taking its object.
constexpr double ownObject = 0.90;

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
    struct Click {
        int x = 0, y = 0;
        double iou = 0, boundary = 0, share = 0;
    };
    struct Case {
        std::string name, kind;
        double contrast = 0;
        std::vector<Click> clicks;
        // Results.
        bool readable = false, noSubject = false;
        double subject = 0, subjectBoundary = 0, selectedShare = 0;
        int backgroundClicks = 0, backgroundClicksTook = 0, innerClicks = 0, innerClicksTook = 0;
    };
    std::vector<Case> all;
    for (std::string line; std::getline(cases, line);) {
        std::istringstream fields(line);
        Case c;
        int clicks = 0;
        if (!(fields >> c.name >> c.kind >> c.contrast >> clicks) || clicks < 0 || clicks > 8) continue;
        c.clicks.resize(size_t(clicks));
        for (Click& k : c.clicks) fields >> k.x >> k.y;
        if (fields) all.push_back(c);
    }
    const char* keep = std::getenv("LV_QUALITY_MASKS");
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
            for (auto& v : truth) v = v >= 128;
            // Each click's own object: the picture's truth, or with several
            // objects each one's own mask.
            std::vector<std::vector<uint8_t>> own;
            for (size_t k = 0; k < c.clicks.size() && c.clicks.size() > 1; ++k) {
                std::vector<uint8_t> part;
                if (!readNetpbm(folder + "/" + c.name + "." + std::to_string(k + 1) + ".pgm", "P5", 1, tw, th, part) ||
                    tw != w || th != h)
                    break;
                for (auto& v : part) v = v >= 128;
                own.push_back(std::move(part));
            }
            if (c.clicks.size() > 1 && own.size() != c.clicks.size()) continue;
            c.readable = true;
            auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t* p = bitmap->row(y) + 4 * x;
                    std::copy_n(rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3, 3, p);
                    p[3] = 255;
                }
            const gfx::ImageRef image = std::move(*bitmap).intoImage();
            if (auto mask = SubjectRemoval::findSubjectMask(*image)) {
                std::vector<uint8_t> m(size_t(w) * size_t(h));
                const gfx::PixelView px = (*mask)->pixels();
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        m[size_t(y) * size_t(w) + size_t(x)] = px.data[size_t(y) * px.rowBytes + size_t(x)] >= 128;
                c.subject = iou(m, truth);
                c.subjectBoundary = boundaryF(m, truth, w, h);
                if (keep) writeMask(std::string(keep) + "/" + c.name + ".pgm", m, w, h);
                c.selectedShare = double(std::count(m.begin(), m.end(), uint8_t(1))) / double(m.size());
            } else {
                c.noSubject = mask.error().code == recognition::RecognitionError::Code::noSubject;
            }
            // A picture without a subject is clicked at its middle.
            if (c.kind == "none") c.clicks.push_back({w / 2, h / 2});
            for (size_t k = 0; k < c.clicks.size(); ++k) {
                Click& click = c.clicks[k];
                const auto path = ObjectSelection::objectPath(*image, 0, false, click.x + 0.5, click.y + 0.5);
                if (!path || !*path) continue;
                const auto m = filled(**path, w, h);
                const std::vector<uint8_t>& target = own.empty() ? truth : own[k];
                click.iou = iou(m, target);
                click.boundary = boundaryF(m, target, w, h);
                click.share = double(std::count(m.begin(), m.end(), uint8_t(1))) / double(m.size());
                if (keep) writeMask(std::string(keep) + "/" + c.name + ".object" + std::to_string(k + 1) + ".pgm", m, w, h);
            }
            // A click on the background 6 pixels in from each corner selects nothing.
            for (const auto& [bx, by] : {std::pair{6, 6}, std::pair{w - 7, 6}, std::pair{6, h - 7}, std::pair{w - 7, h - 7}}) {
                if (truth[size_t(by) * size_t(w) + size_t(bx)]) continue;
                ++c.backgroundClicks;
                const auto at = ObjectSelection::objectPath(*image, 0, false, bx + 0.5, by + 0.5);
                if (at && *at) ++c.backgroundClicksTook;
            }
            // A click on the background well inside the picture, 24 pixels or more from every object, selects
            // nothing either: a quarter in from each corner and halfway along each side.
            for (const auto& [fx, fy] : {std::pair{0.25, 0.25}, std::pair{0.75, 0.25}, std::pair{0.25, 0.75},
                                         std::pair{0.75, 0.75}, std::pair{0.5, 0.12}, std::pair{0.5, 0.88},
                                         std::pair{0.12, 0.5}, std::pair{0.88, 0.5}}) {
                const int bx = int(fx * w), by = int(fy * h);
                bool clear = true;
                for (int y = std::max(0, by - 24); clear && y <= std::min(h - 1, by + 24); ++y)
                    for (int x = std::max(0, bx - 24); x <= std::min(w - 1, bx + 24); ++x)
                        if (truth[size_t(y) * size_t(w) + size_t(x)]) {
                            clear = false;
                            break;
                        }
                if (!clear) continue;
                ++c.innerClicks;
                const auto at = ObjectSelection::objectPath(*image, 0, false, bx + 0.5, by + 0.5);
                if (at && *at) ++c.innerClicksTook;
            }
        }
    };
    std::vector<std::thread> workers;
    const char* threads = std::getenv("LV_QUALITY_THREADS");
    const unsigned count = threads ? unsigned(std::max(1, std::atoi(threads))) : std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
    for (auto& t : workers) t.join();

    struct Scores {
        std::vector<double> iou, boundary;
    };
    Scores subjectClear, objectClear, subjectClearObjects, objectClearObjects;
    std::map<std::string, Scores> subjectByKind, objectByKind;
    int withSubject = 0, missedSubject = 0, withoutSubject = 0, saidNoSubject = 0, noSubjectClickTook = 0;
    int ownClicks = 0, ownClicksTook = 0, twoPictures = 0, twoPicturesBoth = 0;
    int backgroundClicks = 0, backgroundClicksTook = 0, innerClicks = 0, innerClicksTook = 0;
    for (const Case& c : all) {
        if (!c.readable) {
            std::fprintf(stderr, "%s: unreadable\n", c.name.c_str());
            continue;
        }
        backgroundClicks += c.backgroundClicks;
        backgroundClicksTook += c.backgroundClicksTook;
        innerClicks += c.innerClicks;
        innerClicksTook += c.innerClicksTook;
        if (c.kind == "none") {
            std::printf("%-52s %-10s subject %s  centre click took %.1f %%  corner clicks taken %d  inner %d\n", c.name.c_str(),
                        c.kind.c_str(),
                        c.noSubject ? "none (right)" : ("found " + std::to_string(int(100 * c.selectedShare)) + " %").c_str(),
                        100 * c.clicks.front().share, c.backgroundClicksTook, c.innerClicksTook);
            ++withoutSubject;
            saidNoSubject += c.noSubject;
            noSubjectClickTook += c.clicks.front().share > 0;
            continue;
        }
        std::string clicks;
        for (const Click& k : c.clicks) {
            char text[48];
            std::snprintf(text, sizeof text, "  click %.3f / %.3f", k.iou, k.boundary);
            clicks += text;
        }
        std::printf("%-52s %-10s contrast %5.1f  subject %s%s  corner clicks taken %d  inner %d\n", c.name.c_str(),
                    c.kind.c_str(), c.contrast,
                    c.noSubject ? "none         " : (std::to_string(c.subject).substr(0, 5) + " / " +
                                                     std::to_string(c.subjectBoundary).substr(0, 5)).c_str(),
                    clicks.c_str(), c.backgroundClicksTook, c.innerClicksTook);
        ++withSubject;
        missedSubject += c.noSubject;
        subjectByKind[c.kind].iou.push_back(c.subject);
        subjectByKind[c.kind].boundary.push_back(c.subjectBoundary);
        for (const Click& k : c.clicks) {
            objectByKind[c.kind].iou.push_back(k.iou);
            objectByKind[c.kind].boundary.push_back(k.boundary);
        }
        if (c.kind == "two") {
            ++twoPictures;
            int took = 0;
            for (const Click& k : c.clicks) took += k.iou >= ownObject;
            ownClicks += int(c.clicks.size());
            ownClicksTook += took;
            twoPicturesBoth += took == int(c.clicks.size());
        } else if (c.contrast >= clear && c.kind != "samecolour") {
            subjectClear.iou.push_back(c.subject);
            subjectClear.boundary.push_back(c.subjectBoundary);
            objectClear.iou.push_back(c.clicks.front().iou);
            objectClear.boundary.push_back(c.clicks.front().boundary);
            if (c.kind == "object") {
                subjectClearObjects.iou.push_back(c.subject);
                subjectClearObjects.boundary.push_back(c.subjectBoundary);
                objectClearObjects.iou.push_back(c.clicks.front().iou);
                objectClearObjects.boundary.push_back(c.clicks.front().boundary);
            }
        }
    }
    const auto report = [](const std::string& what, const Scores& s) {
        const Figures f = figures(s.iou), b = figures(s.boundary);
        std::printf("%-40s cases %3zu  IoU median %.3f  10th pct %.3f   boundary F (2 px) median %.3f  10th pct %.3f\n",
                    what.c_str(), f.count, f.median, f.tenth, b.median, b.tenth);
    };
    std::printf("\n");
    report("Select Subject, clear (one subject)", subjectClear);
    report("  of them single objects, whole in frame", subjectClearObjects);
    for (const auto& [kind, v] : subjectByKind) report("Select Subject, " + kind, v);
    report("Object click, clear (one subject)", objectClear);
    report("  of them single objects, whole in frame", objectClearObjects);
    for (const auto& [kind, v] : objectByKind) report("Object click, " + kind, v);
    std::printf("Two objects: clicks that take their own object (IoU >= %.2f): %d of %d (both on %d of %d pictures)\n",
                ownObject, ownClicksTook, ownClicks, twoPicturesBoth, twoPictures);
    std::printf("No-subject pictures answered \"no subject\": %d of %d (a centre click selected something on %d)\n",
                saidNoSubject, withoutSubject, noSubjectClickTook);
    std::printf("Pictures with a subject answered \"no subject\": %d of %d\n", missedSubject, withSubject);
    std::printf("Background clicks near a corner that selected something: %d of %d\n", backgroundClicksTook,
                backgroundClicks);
    std::printf("Background clicks well inside the picture that selected something: %d of %d\n", innerClicksTook,
                innerClicks);
    return 0;
}
