// Quality of the classical recognition on composites with known masks (made
// by make_composites.py): for every case the intersection over union of
// Select Subject's mask and of an Object click at the object's most interior
// pixel, then the median and the 10th percentile over all cases and over the
// cases with clear contrast. A report, never a pass or fail.
//   lv_recognition_quality <folder with cases.txt> [contrast threshold]

#include "platform/gfx/PathCoverage.h"
#include "recognition/SubjectRemoval.h"
#include "selection/ObjectSelection.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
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
    std::vector<double> subjectAll, subjectClear, objectAll, objectClear;
    for (std::string line; std::getline(cases, line);) {
        std::istringstream fields(line);
        std::string name;
        int cx = 0, cy = 0;
        double contrast = 0;
        if (!(fields >> name >> cx >> cy >> contrast)) continue;
        int w = 0, h = 0, tw = 0, th = 0;
        std::vector<uint8_t> rgb, truth;
        if (!readNetpbm(folder + "/" + name + ".ppm", "P6", 3, w, h, rgb) ||
            !readNetpbm(folder + "/" + name + ".pgm", "P5", 1, tw, th, truth) || tw != w || th != h) {
            std::fprintf(stderr, "%s: unreadable\n", name.c_str());
            continue;
        }
        auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = bitmap->row(y) + 4 * x;
                std::copy_n(rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3, 3, p);
                p[3] = 255;
            }
        const gfx::ImageRef image = std::move(*bitmap).intoImage();
        for (auto& v : truth) v = v >= 128;

        double subject = 0;
        if (auto mask = SubjectRemoval::findSubjectMask(*image)) {
            std::vector<uint8_t> m(size_t(w) * size_t(h));
            const gfx::PixelView px = (*mask)->pixels();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) m[size_t(y) * size_t(w) + size_t(x)] = px.data[size_t(y) * px.rowBytes + size_t(x)] >= 128;
            subject = iou(m, truth);
        }
        double object = 0;
        const auto path = ObjectSelection::objectPath(*image, 0, false, cx + 0.5, cy + 0.5);
        if (path && *path) object = iou(filled(**path, w, h), truth);
        std::printf("%-44s contrast %5.1f  subject IoU %.3f  object IoU %.3f\n", name.c_str(), contrast, subject, object);
        subjectAll.push_back(subject);
        objectAll.push_back(object);
        if (contrast >= clear) {
            subjectClear.push_back(subject);
            objectClear.push_back(object);
        }
    }
    const auto report = [](const char* what, const std::vector<double>& v) {
        const Figures f = figures(v);
        std::printf("%-40s cases %3zu  median IoU %.3f  10th percentile %.3f\n", what, f.count, f.median, f.tenth);
    };
    std::printf("\n");
    report("Select Subject, all composites", subjectAll);
    report("Select Subject, clear contrast", subjectClear);
    report("Object click, all composites", objectAll);
    report("Object click, clear contrast", objectClear);
    return 0;
}
