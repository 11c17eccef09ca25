#include "recognition/Foreground.h"

#include "detail/SegmentationCut.h"
#include "kernels/masks/GrayMaskBuffer.h"
#include "kernels/masks/GrayMaskFilter.h"
#include "platform/gfx/Resample.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

namespace lv::recognition {

RecognitionError RecognitionError::noSubject() { return {Code::noSubject, noSubjectMessage}; }
RecognitionError RecognitionError::cancelled() { return {Code::cancelled, "The recognition was cancelled."}; }
RecognitionError RecognitionError::memory()
{
    return {Code::memory, "There isn\u2019t enough memory to find the subject."};
}

namespace {

// Pictures whose colours vary less than this (standard deviation in Lab
// units) have nothing that stands out.
constexpr double uniformDeviation = 1.5;
// Instances smaller than this share of the picture are specks, not objects.
constexpr double minInstanceShare = 0.004;
// A foreground covering more than this share is the whole picture, no subject.
constexpr double maxForegroundShare = 0.97;
// The most distinct instance's colours must lie at least this far (Lab
// units) from the backdrop's for a picture to have a subject.
constexpr double minDistinctness = 15;
constexpr int graphCutIterations = 4;

// What the steps read: Lab colour, and a feature vector per pixel of its
// colour with its texture (the lightness's local deviation) as a fourth
// axis, in comparable units, and where the texture changes (an edge the
// colour alone may not show).
struct Features {
    cv::Mat lab;     // CV_32FC3, L 0 … 100, a and b about 0
    cv::Mat vectors; // CV_32FC4: L (weighted), a, b, texture
    cv::Mat edges;   // CV_32F, about 1 on the picture's typical texture edges
};

// Shadows change lightness above all: it weighs less than the colour.
constexpr float lightnessWeight = 0.7f;
// Feature units per e-fold of the lightness's local deviation: smooth
// against grainy is a wide step, one grain against another a small one.
constexpr float textureWeight = 20;
// The window that takes the ridges along an edge out of the texture.
constexpr int textureOpening = 9;

Features featuresOf(const cv::Mat& bgr)
{
    Features f;
    // Through 8 bits, whose conversion runs from tables: a tenth of the
    // float conversion's time, and finer than anything decided here.
    cv::Mat lab8;
    cv::cvtColor(bgr, lab8, cv::COLOR_BGR2Lab);
    lab8.convertTo(f.lab, CV_32F);
    f.lab -= cv::Scalar(0, 128, 128);
    f.lab = f.lab.mul(cv::Scalar(100.0 / 255, 1, 1));
    cv::Mat lightness;
    cv::extractChannel(f.lab, lightness, 0);
    // The deviation over a 7 × 7 window, opened by a wider window: an
    // object's edge makes the deviation high along a ridge as wide as the
    // window, and the opening takes such ridges away, so that an edge does
    // not read as texture around every object.
    cv::Mat mean, meanSquare, texture;
    cv::blur(lightness, mean, {7, 7});
    cv::blur(lightness.mul(lightness), meanSquare, {7, 7});
    cv::sqrt(cv::max(meanSquare - mean.mul(mean), 0), texture);
    cv::morphologyEx(texture, texture, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, {textureOpening, textureOpening}));
    cv::GaussianBlur(texture, texture, {0, 0}, 2);
    cv::log(texture + 1, texture);
    texture *= textureWeight;
    std::vector<cv::Mat> channels;
    cv::split(f.lab, channels);
    channels[0] *= lightnessWeight;
    channels.push_back(texture);
    cv::merge(channels, f.vectors);
    cv::Mat gx, gy;
    cv::Sobel(texture, gx, CV_32F, 1, 0);
    cv::Sobel(texture, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, f.edges);
    std::vector<float> sorted(f.edges.begin<float>(), f.edges.end<float>());
    const size_t at = sorted.size() * 9 / 10;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(at), sorted.end());
    f.edges *= 1.0f / std::max(sorted[at], 1.0f);
    cv::min(f.edges, 3.0f, f.edges);
    return f;
}

cv::Mat bgrOf(const ReducedPicture& p) { return {p.height, p.width, CV_8UC3, const_cast<uint8_t*>(p.bgr.data())}; }
cv::Mat alphaOf(const ReducedPicture& p) { return {p.height, p.width, CV_8UC1, const_cast<uint8_t*>(p.alpha.data())}; }

uint64_t fnv1a(uint64_t h, const uint8_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

// Frame colours closer than this (Lab units) are shades of one surface.
constexpr float frameGrouping = 20;
// A pixel this close (Lab units) to a frame colour is of that colour.
constexpr float frameColourReach = 20;
// A region of one frame surface at least this large (share of the picture)
// that touches the frame along at most `frameContact` times the root of its
// area, times how far inside it reaches (1 at the middle of the picture's
// shorter side), is a subject the frame cuts, not the backdrop. A portrait
// reaches the middle; a dark stretch of backdrop lying in a corner touches
// as much of the frame but stays near it.
constexpr double cutSubjectShare = 0.03;
constexpr double frameContact = 3;
// A region of colours unlike the backdrop's along more than this share of
// the frame is a surface of a many-coloured backdrop, not a subject.
constexpr double foreignFrameShare = 1.0 / 3;
// A surface within the backdrop's shades is cut by the frame only where its
// colours along its edge lie at least a frame colour's reach from the rest
// of the backdrop's, and just outside its region at most this share as far.
constexpr double nestedStep = 0.5;
// A subject found only with the frame's colours grouped strictly must be
// this many times as distinct as otherwise.
constexpr double strictDistinctness = 1.5;
// The score above which a pixel may be foreground, whatever its picture's
// own threshold: about a third plainly distinct.
constexpr double probableFloor = 0.25;
// Sure cores: probable foreground that differs from every backdrop colour
// by at least `coreContrast` times plainly distinct and `coreShare` times
// the most the picture's probable foreground does (its 99th percentile), in
// pieces no smaller than `minCoreShare` of the picture that stand out, on
// average, at least `coreRatio` times as much as the strongest one (each
// pixel counted up to `strengthCeiling` times plainly distinct); neither
// asks more than `coreCeiling` times plainly distinct, above what a deep
// shadow or a bright patch of a busy backdrop comes to. A piece of a hue of
// its own, apart from those cores, needs only `hueCeiling` where it ends in a
// step to a surround standing out at most `stepShare` as much.
constexpr float coreContrast = 0.4f;
constexpr double coreShare = 0.5;
constexpr float coreCeiling = 1.6f;
constexpr double stepShare = 0.5;
constexpr float hueCeiling = 0.9f;
constexpr double minCoreShare = 0.002;
constexpr double coreRatio = 0.3;
constexpr double strengthCeiling = 4;
// A region of probable foreground apart from the cores seeds where it stands
// out at least `regionStanding` times plainly distinct, its surround a little
// way out at most `regionStep` as much, and its mean chromaticity lies at
// least `regionTint` from its surround's.
constexpr double regionStanding = 0.6;
constexpr double regionStep = 0.35;
constexpr double regionTint = 0.04;
// Pieces of the cut closer than this share of the root of the larger one's
// area are parts of one object, unless what lies between them is mostly
// backdrop.
constexpr double partJoin = 0.35;
// How far from a sure core, as a share of the longer side, probable
// foreground reaches.
constexpr double seedReach = 0.05;
// The band around the found objects, as a share of the longer side, whose
// pixels the cut over colour alone decides again.
constexpr double edgeBand = 0.008;
constexpr int edgeIterations = 2;
// Feature units that count as plainly distinct, and how many times a
// backdrop's own spread counts so where that is more.
constexpr float contrastFloor = 25;
constexpr float spreadFactor = 3;

struct FrameContrast {
    cv::Mat contrast;   // 0 … 1
    cv::Mat raw;        // the same before the clamp: how many times plainly distinct
    cv::Mat cutByFrame; // 255 where a subject cut by the frame lies
    cv::Mat hue;        // as raw, of the colour alone without its lightness
    cv::Mat sureCut;    // 255 where a subject cut by the frame lies in colours unlike the whole backdrop's
};

// The squared distance of every pixel from the nearest of the centres, and
// which centre that is.
template <class V>
void nearestCentres(const cv::Mat& pixels, const std::vector<V>& centre, cv::Mat& distance, cv::Mat& nearest)
{
    distance.create(pixels.size(), CV_32F);
    nearest.create(pixels.size(), CV_8U);
    distance.setTo(std::numeric_limits<float>::max());
    nearest.setTo(0);
    for (size_t c = 0; c < centre.size(); ++c) {
        for (int y = 0; y < pixels.rows; ++y) {
            const auto* row = pixels.ptr<V>(y);
            auto* out = distance.ptr<float>(y);
            auto* near = nearest.ptr<uint8_t>(y);
            for (int x = 0; x < pixels.cols; ++x) {
                const V d = row[x] - centre[c];
                const float dd = d.dot(d);
                if (dd < out[x]) {
                    out[x] = dd;
                    near[x] = uint8_t(c);
                }
            }
        }
    }
}

// Up to 8 main colours of the samples (k-means centres), and each sample's.
template <class V>
std::vector<V> mainColours(std::vector<V>& samples, cv::Mat* labels = nullptr)
{
    const int k = std::min<int>(8, int(samples.size()));
    cv::Mat assigned, centres;
    cv::kmeans(cv::Mat(int(samples.size()), V::channels, CV_32F, samples.data()), k, assigned,
               cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.5), 2, cv::KMEANS_PP_CENTERS,
               centres);
    std::vector<V> out(size_t(centres.rows));
    for (int c = 0; c < centres.rows; ++c) out[size_t(c)] = V(centres.ptr<float>(c));
    if (labels) *labels = assigned;
    return out;
}

// The mean chromaticity (each channel's share of the sum of the three) of
// the masked pixels, too dark ones left out: a shadow keeps the chromaticity
// of what it falls on.
cv::Vec3d chromaticity(const cv::Mat& bgr, const cv::Mat& where)
{
    cv::Vec3d sum(0, 0, 0);
    double count = 0;
    for (int y = 0; y < bgr.rows; ++y) {
        const uint8_t* m = where.ptr<uint8_t>(y);
        const auto* c = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const double t = double(c[x][0]) + c[x][1] + c[x][2];
            if (!m[x] || t < 24) continue;
            sum += cv::Vec3d(c[x][0] / t, c[x][1] / t, c[x][2] / t);
            ++count;
        }
    }
    return count > 0 ? sum / count : cv::Vec3d(1 / 3.0, 1 / 3.0, 1 / 3.0);
}

// For each labelled part: how many of its pixels lie on the frame strip, and
// how far inside the picture its deepest pixel lies.
std::pair<std::vector<int>, std::vector<int>> frameContactAndDepth(const cv::Mat& parts, int count, const cv::Mat& frame)
{
    const int w = parts.cols, h = parts.rows;
    std::vector<int> along(size_t(count), 0), inside(size_t(count), 0);
    for (int y = 0; y < h; ++y) {
        const int* part = parts.ptr<int>(y);
        const uint8_t* fr = frame.ptr<uint8_t>(y);
        for (int x = 0; x < w; ++x) {
            if (fr[x]) ++along[size_t(part[x])];
            int& deepest = inside[size_t(part[x])];
            deepest = std::max(deepest, std::min({x, y, w - 1 - x, h - 1 - y}));
        }
    }
    return {std::move(along), std::move(inside)};
}

// Which sides of the frame each labelled part touches along at least 4 % of
// the side: bits 1 top, 2 right, 4 bottom, 8 left.
std::vector<int> sidesTouched(const cv::Mat& parts, int count, int strip)
{
    const int w = parts.cols, h = parts.rows;
    std::vector<std::array<int, 4>> along(size_t(count), {0, 0, 0, 0});
    for (int y = 0; y < h; ++y) {
        const int* part = parts.ptr<int>(y);
        const bool top = y < strip, bottom = y >= h - strip;
        for (int x = 0; x < w; ++x) {
            // Only the strips along the frame count: the middle is skipped.
            if (!top && !bottom && x == strip && x < w - strip) x = w - strip;
            auto& a = along[size_t(part[x])];
            if (top) ++a[0];
            if (x >= w - strip) ++a[1];
            if (bottom) ++a[2];
            if (x < strip) ++a[3];
        }
    }
    std::vector<int> sides(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        for (size_t k = 0; k < 4; ++k)
            if (along[size_t(i)][k] >= 0.04 * strip * (k % 2 ? h : w)) sides[size_t(i)] |= 1 << k;
    return sides;
}

// A region touching two neighbouring sides of the frame and no other lies in
// a corner.
bool inCorner(int sides) { return sides == 3 || sides == 6 || sides == 12 || sides == 9; }

// Which frame colours are shades of one surface: the root colour of each
// one's group. Shades chain, or with `strict` a group joins another only
// while every colour of the one lies within reach of every colour of the
// other, so that shades do not chain one surface into the next (a dark blue
// subject into a grey wall).
std::vector<int> shadeGroups(const std::vector<cv::Vec3f>& centre, bool strict)
{
    std::vector<int> group(centre.size());
    for (size_t c = 0; c < centre.size(); ++c) group[c] = int(c);
    const auto root = [&](int c) {
        while (group[size_t(c)] != c) c = group[size_t(c)];
        return c;
    };
    if (!strict) {
        for (size_t a = 0; a < centre.size(); ++a)
            for (size_t b = a + 1; b < centre.size(); ++b)
                if (cv::norm(centre[a] - centre[b]) < frameGrouping) group[size_t(root(int(b)))] = root(int(a));
    } else {
        for (bool joined = true; joined;) {
            joined = false;
            double best = frameGrouping;
            int ba = -1, bb = -1;
            for (size_t a = 0; a < centre.size(); ++a)
                for (size_t b = a + 1; b < centre.size(); ++b) {
                    const int ra = root(int(a)), rb = root(int(b));
                    if (ra == rb) continue;
                    double farthest = 0;
                    for (size_t i = 0; i < centre.size(); ++i)
                        for (size_t j = 0; j < centre.size(); ++j)
                            if (root(int(i)) == ra && root(int(j)) == rb)
                                farthest = std::max(farthest, double(cv::norm(centre[i] - centre[j])));
                    if (farthest < best) {
                        best = farthest;
                        ba = ra;
                        bb = rb;
                    }
                }
            if (ba >= 0) {
                group[size_t(bb)] = ba;
                joined = true;
            }
        }
    }
    for (size_t c = 0; c < centre.size(); ++c) group[c] = root(int(c));
    return group;
}

// The distance (Lab units) of every pixel from the nearest of the chosen
// frame colours, given each pixel's nearest frame colour and its squared
// distance: where that one is chosen, it is the nearest chosen one too.
cv::Mat distanceFromChosen(const cv::Mat& lab, const std::vector<cv::Vec3f>& centre, const std::vector<bool>& chosen,
                           const cv::Mat& nearest, const cv::Mat& distance)
{
    cv::Mat out(lab.rows, lab.cols, CV_32F);
    for (int y = 0; y < lab.rows; ++y) {
        const auto* colour = lab.ptr<cv::Vec3f>(y);
        const uint8_t* near = nearest.ptr<uint8_t>(y);
        const float* d = distance.ptr<float>(y);
        float* row = out.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x) {
            float dd = d[x];
            if (!chosen[near[x]]) {
                dd = std::numeric_limits<float>::max();
                for (size_t c = 0; c < centre.size(); ++c)
                    if (chosen[c]) {
                        const cv::Vec3f v = colour[x] - centre[c];
                        dd = std::min(dd, v.dot(v));
                    }
            }
            row[x] = std::sqrt(dd);
        }
    }
    return out;
}

// The pixels within a frame colour's reach of a colour of group `g`, given
// each pixel's nearest frame colour and its squared distance, and the group
// of each frame colour.
void surfacePixels(const cv::Mat& nearest, const cv::Mat& distance, const std::vector<int>& groups, int g, cv::Mat& out)
{
    for (int y = 0; y < nearest.rows; ++y) {
        const uint8_t* near = nearest.ptr<uint8_t>(y);
        const float* d = distance.ptr<float>(y);
        uint8_t* row = out.ptr<uint8_t>(y);
        for (int x = 0; x < nearest.cols; ++x)
            row[x] = groups[near[x]] == g && d[x] < frameColourReach * frameColourReach ? 255 : 0;
    }
}

// The mean distance along the inside of a region's edge and just outside
// it, both away from the frame strip (`inner`).
std::pair<double, double> edgeAndOutside(const cv::Mat& region, const cv::Mat& distance, const cv::Mat& inner)
{
    const cv::Mat ringDisc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7});
    cv::Mat grown, shrunk;
    cv::dilate(region, grown, ringDisc);
    cv::erode(region, shrunk, ringDisc);
    return {cv::mean(distance, region & ~shrunk & inner)[0], cv::mean(distance, grown & ~region & inner)[0]};
}

// The parts of a mask, opened by a disc `opening` pixels wide, and how each
// meets the frame: a part at least `cutSubjectShare` of the picture that
// touches the frame along at most `frameContact` times the root of its area,
// times how far inside it reaches, meets it as a subject the frame cuts does.
struct FrameRegions {
    cv::Mat parts, stats;
    int count = 0;
    std::vector<int> along, inside, sides;
    int strip = 1;
    double middle = 1, large = 0;

    FrameRegions(cv::Mat mask, int opening, const cv::Mat& frame, int frameStrip) : strip(frameStrip)
    {
        cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {opening, opening}));
        cv::Mat centroids;
        count = cv::connectedComponentsWithStats(mask, parts, stats, centroids, 8, CV_32S);
        std::tie(along, inside) = frameContactAndDepth(parts, count, frame);
        sides = sidesTouched(parts, count, strip);
        middle = 0.5 * std::min(mask.cols, mask.rows);
        large = cutSubjectShare * mask.cols * mask.rows;
    }
    double area(int i) const { return stats.at<int>(i, cv::CC_STAT_AREA); }
    double contact(int i) const { return double(along[size_t(i)]) / strip; }
    bool touchesFrame(int i) const { return along[size_t(i)] > 0 && area(i) >= large; }
    bool cutLike(int i) const
    {
        const double reach = std::min(1.0, inside[size_t(i)] / middle);
        return touchesFrame(i) && contact(i) <= frameContact * reach * std::sqrt(area(i));
    }
};

// Distance of every pixel's features (colour and texture) from the nearest
// of the picture's backdrop as its frame shows it, on a scale with an
// absolute meaning: 1 (the most, clamped) at `contrastFloor` feature units,
// or at `spreadFactor` times the backdrop's own spread where that is wider
// (a busy backdrop). A scale relative to the picture's own contrasts would
// blow a calm backdrop's clouds up into subjects and shrink a clear part of
// a subject beside a more colourful one. The frame's colours are the backdrop's
// except the stretches a subject cut by the frame covers: a large region of
// one frame surface, not the surface covering most of the frame, that
// reaches far inside for the little of the frame it touches (a portrait cut
// at the bottom, a subject cut on three sides), which are found from the
// colours alone; and the same of the colours unlike every shade of the
// backdrop taken together, where a subject's own shades fall into several
// frame surfaces (or into the backdrop's) and none alone reaches far enough.
FrameContrast frameContrast(const cv::Mat& lab, const cv::Mat& vectors, int strip, bool strictGroups)
{
    const int w = lab.cols, h = lab.rows;
    std::vector<cv::Vec3f> border;
    std::vector<cv::Point> where;
    const int step = std::max(1, (w + h) / 400);
    for (int y = 0; y < h; y += step)
        for (int x = 0; x < w; x += step)
            if (x < strip || y < strip || x >= w - strip || y >= h - strip) {
                border.push_back(lab.at<cv::Vec3f>(y, x));
                where.emplace_back(x, y);
            }
    // Which stretches of the frame a subject cuts is read from the colours
    // alone.
    cv::Mat labels;
    const std::vector<cv::Vec3f> centre = mainColours(border, &labels);
    cv::Mat distance, nearest;
    nearestCentres(lab, centre, distance, nearest);

    // Shades of one surface form a group; the group covering most of the
    // frame is the backdrop whatever its shape.
    const std::vector<int> group = shadeGroups(centre, strictGroups);
    const auto root = [&](int c) { return group[size_t(c)]; };
    std::vector<int> onFrame(centre.size(), 0);
    for (int i = 0; i < labels.rows; ++i) ++onFrame[size_t(root(labels.at<int>(i)))];
    const int backdrop = int(std::max_element(onFrame.begin(), onFrame.end()) - onFrame.begin());

    cv::Mat frame(h, w, CV_8U, cv::Scalar(255));
    frame(cv::Rect(strip, strip, w - 2 * strip, h - 2 * strip)).setTo(0);
    cv::Mat cutByFrame = cv::Mat::zeros(h, w, CV_8U);
    // Regions of a frame surface that fill a corner, touching it broadly:
    // a shade of the backdrop (a vignette, a dark corner), never a subject.
    cv::Mat cornerBackdrop = cv::Mat::zeros(h, w, CV_8U);
    cv::Mat near8(h, w, CV_8U);
    for (size_t g = 0; g < centre.size(); ++g) {
        if (int(g) == backdrop || root(int(g)) != int(g) || onFrame[g] == 0) continue;
        surfacePixels(nearest, distance, group, int(g), near8);
        const FrameRegions regions(near8, 3, frame, strip);
        for (int i = 1; i < regions.count; ++i) {
            if (regions.cutLike(i))
                cutByFrame.setTo(255, regions.parts == i);
            else if (regions.touchesFrame(i) && inCorner(regions.sides[size_t(i)]))
                cornerBackdrop.setTo(255, regions.parts == i);
        }
    }

    // Shades chain: the darker shades of a cat's brown fur reach a grey
    // wall's, and the fur the frame cuts on three sides joins the wall as one
    // surface. Within the backdrop, a surface of strictly grouped shades is
    // a subject the frame cuts where its region meets the frame as one does
    // and ends in a step to the rest of the backdrop: a gradient's bands or
    // a vignette's dark rim fade into the rest, and a wall's mortar or light
    // bricks touch every side.
    if (!strictGroups) {
        const std::vector<int> strict = shadeGroups(centre, true);
        std::vector<int> strictOnFrame(centre.size(), 0);
        for (int i = 0; i < labels.rows; ++i)
            if (root(labels.at<int>(i)) == backdrop) ++strictOnFrame[size_t(strict[size_t(labels.at<int>(i))])];
        const int wall = int(std::max_element(strictOnFrame.begin(), strictOnFrame.end()) - strictOnFrame.begin());
        cv::Mat fromWall;
        for (size_t g = 0; g < centre.size(); ++g) {
            if (int(g) == wall || strict[g] != int(g) || strictOnFrame[g] == 0) continue;
            if (fromWall.empty()) {
                std::vector<bool> isWall(centre.size());
                for (size_t c = 0; c < centre.size(); ++c) isWall[c] = strict[c] == wall;
                fromWall = distanceFromChosen(lab, centre, isWall, nearest, distance);
            }
            surfacePixels(nearest, distance, strict, int(g), near8);
            const FrameRegions regions(near8, 5, frame, strip);
            const cv::Mat inner = frame == 0;
            for (int i = 1; i < regions.count; ++i) {
                const int sides = regions.sides[size_t(i)];
                if (!regions.cutLike(i) || inCorner(sides) || sides == 15) continue;
                const cv::Mat region = regions.parts == i;
                const auto [edge, outside] = edgeAndOutside(region, fromWall, inner);
                if (edge >= frameColourReach && outside <= nestedStep * edge) cutByFrame.setTo(255, region);
            }
        }
    }

    cv::Mat sureCut = cv::Mat::zeros(h, w, CV_8U);
    // Colours unlike every shade of the backdrop: a large region of them
    // reaching far inside for the little of the frame it touches is a subject
    // cut by the frame too where it stands out more along its own edge than
    // just outside it (a step, not a backdrop's gradual drift) and holds no
    // corner of a backdrop shade.
    {
        std::vector<bool> isBackdrop(centre.size());
        for (size_t c = 0; c < centre.size(); ++c) isBackdrop[c] = root(int(c)) == backdrop;
        const cv::Mat fromBackdrop = distanceFromChosen(lab, centre, isBackdrop, nearest, distance);
        const FrameRegions regions(fromBackdrop >= frameColourReach, 5, frame, strip);
        const cv::Mat inner = frame == 0;
        for (int i = 1; i < regions.count; ++i) {
            if (!regions.cutLike(i) || regions.contact(i) > foreignFrameShare * 2 * (w + h)) continue;
            const cv::Mat region = regions.parts == i;
            if (cv::countNonZero(cornerBackdrop & region) > 0) continue;
            const auto [edge, outside] = edgeAndOutside(region, fromBackdrop, inner);
            if (edge >= outside) {
                cutByFrame.setTo(255, region);
                sureCut.setTo(255, region);
            }
        }
    }

    // The backdrop's colours and textures: those of the frame outside the
    // stretches a subject cuts (unless a subject covers nearly all of it).
    std::vector<cv::Vec4f> backdropSamples, allSamples;
    for (const cv::Point& p : where) {
        allSamples.push_back(vectors.at<cv::Vec4f>(p));
        if (!cutByFrame.at<uint8_t>(p)) backdropSamples.push_back(vectors.at<cv::Vec4f>(p));
    }
    std::vector<cv::Vec4f>& samples = backdropSamples.size() * 4 >= allSamples.size() ? backdropSamples : allSamples;
    const std::vector<cv::Vec4f> backdropCentre = mainColours(samples);
    nearestCentres(vectors, backdropCentre, distance, nearest);
    cv::sqrt(distance, distance);
    // The backdrop's own spread: how far its frame samples lie from the
    // nearest of its main colours and textures (median).
    std::vector<float> spread;
    for (const cv::Point& p : where)
        if (&samples == &allSamples || !cutByFrame.at<uint8_t>(p)) spread.push_back(distance.at<float>(p));
    std::nth_element(spread.begin(), spread.begin() + std::ptrdiff_t(spread.size() / 2), spread.end());
    const float scale = std::max(float(contrastFloor), float(spreadFactor) * spread[spread.size() / 2]);
    distance *= 1.0f / scale;
    cv::Mat clamped;
    cv::min(distance, 1.0f, clamped);
    // The colour's distance from the backdrop's without the lightness: a
    // shadow differs from what it falls on mostly in lightness.
    cv::Mat hue(h, w, CV_32F, cv::Scalar(std::numeric_limits<float>::max()));
    for (const cv::Vec4f& c : backdropCentre)
        for (int y = 0; y < h; ++y) {
            const auto* row = vectors.ptr<cv::Vec4f>(y);
            float* out = hue.ptr<float>(y);
            for (int x = 0; x < w; ++x) out[x] = std::min(out[x], std::hypot(row[x][1] - c[1], row[x][2] - c[2]));
        }
    hue *= 1.0f / scale;
    return {clamped, distance, cutByFrame, hue, sureCut};
}

// The colour clustering and the graph cut's colour models start from
// OpenCV's random generator, one per thread whose state runs on from call to
// call: seeding it makes the same picture always give the same mask.
void seedRandomness() { cv::theRNG().state = 0x5eed31; }

// Up to `most` feature vectors (colour and texture) of the pixels `where`
// marks, evenly spread.
std::vector<cv::Vec4f> sampledColours(const cv::Mat& vectors, const cv::Mat& where, int most)
{
    const int step = std::max(1, cv::countNonZero(where) / most);
    std::vector<cv::Vec4f> out;
    int seen = 0;
    for (int y = 0; y < where.rows; ++y) {
        const uint8_t* m = where.ptr<uint8_t>(y);
        const auto* row = vectors.ptr<cv::Vec4f>(y);
        for (int x = 0; x < where.cols; ++x)
            if (m[x] && seen++ % step == 0) out.push_back(row[x]);
    }
    return out;
}

// How far, in feature units (Lab colour and texture), a mask's colours lie
// from the backdrop's: the mask's main colours (a few k-means centres) each
// measured to the colours of the backdrop, weighted by their shares. A
// smooth saucer on a woven cloth of its colour differs by its texture. A
// centre's distance is the one
// within which a quarter of the backdrop's colours lie, so that a few stray
// pixels of the subject left in the backdrop, or a rare patch of its
// colour, do not count. A dark brick among bricks in shades of one colour,
// a patch of a gradient or of a texture gives a few units, a subject on its
// backdrop tens.
double distinctness(const cv::Mat& vectors, const cv::Mat& mask, const std::vector<cv::Vec4f>& backdrop)
{
    std::vector<cv::Vec4f> own = sampledColours(vectors, mask, 600);
    if (own.size() < 8 || backdrop.size() < 8) return 0;
    const int k = 3;
    cv::Mat labels, centres;
    cv::kmeans(cv::Mat(int(own.size()), 4, CV_32F, own.data()), k, labels,
               cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.5), 1, cv::KMEANS_PP_CENTERS,
               centres);
    std::vector<double> share(k, 0);
    for (int i = 0; i < labels.rows; ++i) share[size_t(labels.at<int>(i))] += 1.0 / double(own.size());
    double distance = 0;
    std::vector<float> d(backdrop.size());
    for (int c = 0; c < k; ++c) {
        const cv::Vec4f centre(centres.ptr<float>(c));
        for (size_t i = 0; i < backdrop.size(); ++i) d[i] = float(cv::norm(backdrop[i] - centre));
        const auto at = d.begin() + std::ptrdiff_t(d.size() / 4);
        std::nth_element(d.begin(), at, d.end());
        distance += share[size_t(c)] * double(*at);
    }
    return distance;
}

cv::Mat normalised(const cv::Mat& map)
{
    cv::Mat f;
    map.convertTo(f, CV_32F);
    double lo = 0, hi = 0;
    cv::minMaxLoc(f, &lo, &hi);
    if (hi - lo < 1e-6) return cv::Mat::zeros(f.size(), CV_32F);
    f = (f - lo) / (hi - lo);
    return f;
}

cv::Mat foregroundOf(const cv::Mat& graphMask)
{
    cv::Mat fg = (graphMask == cv::GC_FGD) | (graphMask == cv::GC_PR_FGD);
    cv::morphologyEx(fg, fg, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3}));
    return fg;
}

struct InstanceCache {
    std::mutex lock;
    uint64_t key = 0;
    int width = 0, height = 0;
    std::optional<ForegroundInstances> value;
};

InstanceCache& instanceCache()
{
    static InstanceCache cache;
    return cache;
}

template <class F>
auto guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return unexpected(RecognitionError::memory());
    } catch (const cv::Exception& e) {
        return unexpected(RecognitionError{RecognitionError::Code::render, e.what()});
    }
}

} // namespace

Expected<ReducedPicture, RecognitionError> reducePicture(const gfx::PixelView& picture, int side)
{
    return guarded([&]() -> Expected<ReducedPicture, RecognitionError> {
        if (picture.format != gfx::PixelFormat::rgba8Premultiplied || picture.width == 0 || picture.height == 0 ||
            side < 1)
            return unexpected(RecognitionError{RecognitionError::Code::render, gfx::renderFailedMessage});
        ReducedPicture out;
        out.fullWidth = int(picture.width);
        out.fullHeight = int(picture.height);
        const double longer = double(std::max(picture.width, picture.height));
        out.scale = std::min(1.0, double(side) / longer);
        out.width = std::max(1, int(std::lround(double(picture.width) * out.scale)));
        out.height = std::max(1, int(std::lround(double(picture.height) * out.scale)));
        // The picture is only read through this header, never copied whole.
        const cv::Mat full(int(picture.height), int(picture.width), CV_8UC4, const_cast<uint8_t*>(picture.data),
                           picture.rowBytes);
        cv::Mat small;
        gfx::Bitmap reduced;
        if (out.scale < 1) {
            // Our resampler runs its rows in parallel; OpenCV's area reduction
            // by a fractional factor is the slow path of its resize.
            auto resized = gfx::resizeHighQuality(picture, out.width, out.height);
            if (!resized) return unexpected(RecognitionError::memory());
            reduced = std::move(*resized);
            small = cv::Mat(out.height, out.width, CV_8UC4, reduced.data(), reduced.rowBytes());
        } else {
            small = full;
        }
        out.bgr.resize(size_t(out.width) * size_t(out.height) * 3);
        out.alpha.resize(size_t(out.width) * size_t(out.height));
        cv::Mat bgr(out.height, out.width, CV_8UC3, out.bgr.data());
        cv::Mat alpha(out.height, out.width, CV_8UC1, out.alpha.data());
        cv::cvtColor(small, bgr, cv::COLOR_RGBA2BGR);
        cv::extractChannel(small, alpha, 3);
        uint64_t h = fnv1a(0xcbf29ce484222325ull, out.bgr.data(), out.bgr.size());
        h = fnv1a(h, out.alpha.data(), out.alpha.size());
        out.fingerprint = h ^ (uint64_t(out.fullWidth) << 32) ^ uint64_t(out.fullHeight);
        return out;
    });
}

namespace {

// The edges of the objects found, cut again over colour alone: the cut
// over colour and texture tells objects from the backdrop, but a texture
// measured over a window changes over the window's width around every edge,
// and a grainy backdrop's rim beside a smooth object reads as the object.
// Within a band around each object the pixels are decided again by colour
// models of the object and its surround, and a pixel the band adds takes the
// label of the object it lies beside. False when stopped.
bool recutEdges(const cv::Mat& vectors, const cv::Mat& sureBackground, ForegroundInstances& found,
                const std::stop_token& stop)
{
    const int w = found.width, h = found.height;
    cv::Mat labels(h, w, CV_8U, found.labels.data());
    const cv::Mat objects = labels > 0;
    if (cv::countNonZero(objects) == 0) return true;
    const int band = std::max(2, int(std::lround(edgeBand * std::max(w, h))));
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * band + 1, 2 * band + 1});
    cv::Mat inner, outer;
    cv::erode(objects, inner, disc);
    cv::dilate(objects, outer, disc);
    if (cv::countNonZero(inner) == 0) return true;
    // The colour models learn from the objects and their surround, a
    // quarter of their extent on every side.
    const cv::Rect box = cv::boundingRect(outer);
    const int mx = std::max(band, box.width / 4), my = std::max(band, box.height / 4);
    const cv::Rect around = cv::Rect(box.x - mx, box.y - my, box.width + 2 * mx, box.height + 2 * my) & cv::Rect(0, 0, w, h);
    cv::Mat seeds(around.size(), CV_8U, cv::Scalar(cv::GC_BGD));
    seeds.setTo(cv::GC_PR_BGD, outer(around) & ~objects(around));
    seeds.setTo(cv::GC_PR_FGD, objects(around) & ~inner(around));
    seeds.setTo(cv::GC_FGD, inner(around));
    seeds.setTo(cv::GC_BGD, sureBackground(around));
    std::vector<cv::Mat> channels;
    cv::split(vectors(around), channels);
    channels[3].setTo(0);
    cv::Mat colour;
    cv::merge(channels, colour);
    if (!detail::cutForeground(colour, cv::Mat::zeros(around.size(), CV_32F), seeds, edgeIterations, stop)) return false;
    const cv::Mat kept = foregroundOf(seeds) & outer(around);
    cv::Mat region = labels(around);
    region.setTo(0, ~kept);
    // Pixels the band adds take their neighbour's label, a pixel a step.
    cv::Mat unlabelled = kept & (region == 0);
    for (int step = 0; step <= band && cv::countNonZero(unlabelled) > 0; ++step) {
        cv::Mat grown;
        cv::dilate(region, grown, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
        grown.copyTo(region, unlabelled);
        unlabelled = kept & (region == 0);
    }
    return true;
}

// The instances, the frame's colours grouped into surfaces as shades that
// chain or, with `strictGroups`, only as shades all near each other (see
// frameContrast).
Expected<ForegroundInstances, RecognitionError> instancesOf(const ReducedPicture& picture, const std::stop_token& stop,
                                                            bool strictGroups)
{
    return guarded([&]() -> Expected<ForegroundInstances, RecognitionError> {
        const cv::Mat bgr = bgrOf(picture), alpha = alphaOf(picture);
        const int w = picture.width, h = picture.height;
        if (w < 8 || h < 8) return unexpected(RecognitionError::noSubject());
        seedRandomness();
        const Features features = featuresOf(bgr);
        const cv::Mat& lab = features.lab;
        cv::Scalar mean, deviation;
        cv::meanStdDev(lab, mean, deviation, alpha >= 128);
        if (std::max({deviation[0], deviation[1], deviation[2]}) < uniformDeviation)
            return unexpected(RecognitionError::noSubject());
        if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());

        // Where colours stand out: fine-grained saliency and the distance from
        // the border's colours, weighted gently towards the centre.
        cv::Mat saliency;
        auto detector = cv::saliency::StaticSaliencyFineGrained::create();
        if (!detector->computeSaliency(bgr, saliency)) saliency = cv::Mat::zeros(h, w, CV_32F);
        saliency = normalised(saliency);
        cv::GaussianBlur(saliency, saliency, {0, 0}, std::max(1.0, 0.01 * std::max(w, h)));
        saliency = normalised(saliency);
        const int strip = std::max(2, std::min(w, h) / 40);
        const FrameContrast frame = frameContrast(lab, features.vectors, strip, strictGroups);
        // A subject found only by the strict grouping must stand out half as
        // much again.
        const double needed = strictGroups ? strictDistinctness * minDistinctness : minDistinctness;
        const cv::Mat& contrast = frame.contrast;
        cv::Mat score = 0.65 * contrast + 0.35 * saliency;
        for (int y = 0; y < h; ++y) {
            auto* row = score.ptr<float>(y);
            const double dy = (y + 0.5) / h - 0.5;
            for (int x = 0; x < w; ++x) {
                const double dx = (x + 0.5) / w - 0.5;
                row[x] *= float(0.75 + 0.25 * std::exp(-(dx * dx + dy * dy) / (2 * 0.3 * 0.3)));
            }
        }
        if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());

        // Seeds: the border strip and transparent pixels are background,
        // except where a subject the frame cuts lies; the score above its Otsu
        // threshold is probably foreground.
        cv::Mat score8;
        score.convertTo(score8, CV_8U, 255);
        cv::Mat ignored;
        const double otsu = cv::threshold(score8, ignored, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        const double threshold = std::max(otsu, 255 * probableFloor);
        const cv::Mat probable = score8 > threshold;
        cv::Mat graphMask(h, w, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
        graphMask.setTo(cv::GC_PR_FGD, probable);
        // Sure cores: probable foreground that differs plainly from every
        // backdrop colour and about as much as the most distinct part of the
        // picture, in pieces of a fair size that stand out nearly as strongly
        // as the strongest one; a shadow or a patch of texture stands out
        // less than a subject and seeds nothing. What differs well beyond
        // plainly from every backdrop colour is a core however much more
        // something else stands out: the navy top of an object standing on a
        // many-coloured base is part of it too. The opening parts a core from
        // thin runs of the backdrop that touch it.
        cv::Mat cores;
        const int coreOpening = std::max(2, int(std::lround(0.008 * std::max(w, h))));
        float coreLevel = float(coreContrast), hueLevel = coreLevel;
        {
            std::vector<float> standing;
            for (int y = 0; y < h; ++y) {
                const uint8_t* p = probable.ptr<uint8_t>(y);
                const float* r = frame.raw.ptr<float>(y);
                for (int x = 0; x < w; ++x)
                    if (p[x]) standing.push_back(std::min(r[x], float(strengthCeiling)));
            }
            if (standing.empty()) return unexpected(RecognitionError::noSubject());
            const auto top = standing.begin() + std::ptrdiff_t(standing.size() * 99 / 100);
            std::nth_element(standing.begin(), top, standing.end());
            hueLevel = std::max(coreLevel, std::min(float(coreShare) * *top, hueCeiling));
            coreLevel = std::max(coreLevel, std::min(float(coreShare) * *top, coreCeiling));
        }
        const cv::Mat opening = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * coreOpening + 1, 2 * coreOpening + 1});
        cv::morphologyEx(probable & (frame.raw >= coreLevel), cores, cv::MORPH_OPEN, opening);
        {
            cv::Mat coreLabels, coreStats, coreCentroids;
            const int coreCount = cv::connectedComponentsWithStats(cores, coreLabels, coreStats, coreCentroids, 8, CV_32S);
            std::vector<double> mean(size_t(coreCount), 0);
            for (int y = 0; y < h; ++y) {
                const int* l = coreLabels.ptr<int>(y);
                const float* r = frame.raw.ptr<float>(y);
                for (int x = 0; x < w; ++x) mean[size_t(l[x])] += std::min(r[x], float(strengthCeiling));
            }
            const double minCore = std::max(16.0, minCoreShare * w * h);
            double strongest = 0;
            for (int i = 1; i < coreCount; ++i) {
                const int area = coreStats.at<int>(i, cv::CC_STAT_AREA);
                mean[size_t(i)] = area >= minCore ? mean[size_t(i)] / area : 0;
                strongest = std::max(strongest, mean[size_t(i)]);
            }
            std::vector<uint8_t> seeding(size_t(coreCount), 0);
            for (int i = 1; i < coreCount; ++i)
                seeding[size_t(i)] =
                    mean[size_t(i)] > 0 && mean[size_t(i)] >= std::min(coreRatio * strongest, double(coreCeiling)) ? 255 : 0;
            for (int y = 0; y < h; ++y) {
                const int* l = coreLabels.ptr<int>(y);
                uint8_t* out = cores.ptr<uint8_t>(y);
                for (int x = 0; x < w; ++x) out[x] = seeding[size_t(l[x])];
            }
        }
        // A muted object beside a vivid one stands out less than the ceiling
        // asks: a piece of its own hue (no shadow, which differs from what
        // it falls on in lightness) that stands out at least `hueCeiling`
        // times plainly distinct, apart from every stronger core, seeds
        // where it ends in a step, its surround a little way out standing
        // out at most `stepShare` as much; a patch of a busy backdrop fades
        // into the rest.
        if (hueLevel < coreLevel) {
            cv::Mat strongNear, strongAround, muted;
            cv::dilate(cores, strongNear, opening);
            cv::dilate(strongNear, strongAround, opening, {-1, -1}, 2);
            cv::morphologyEx(probable & (frame.raw >= hueLevel) & (frame.hue >= 1.0f) & ~strongNear, muted, cv::MORPH_OPEN,
                             opening);
            cv::Mat mutedLabels, mutedStats, mutedCentroids;
            const int mutedCount = cv::connectedComponentsWithStats(muted, mutedLabels, mutedStats, mutedCentroids, 8, CV_32S);
            const double minCore = std::max(16.0, minCoreShare * w * h);
            const cv::Mat strength = cv::min(frame.raw, float(strengthCeiling));
            // The surround a little way out from a piece, away from the strong
            // cores.
            const auto ringAround = [&](const cv::Mat& piece) {
                cv::Mat near, far;
                cv::dilate(piece, near, opening);
                cv::dilate(near, far, opening, {-1, -1}, 2);
                return cv::Mat(far & ~near & ~strongAround);
            };
            for (int i = 1; i < mutedCount; ++i) {
                if (mutedStats.at<int>(i, cv::CC_STAT_AREA) < minCore) continue;
                const cv::Mat piece = mutedLabels == i;
                const double standing = cv::mean(strength, piece)[0];
                const cv::Mat ring = ringAround(piece);
                if (cv::countNonZero(ring) > 0 && cv::mean(strength, ring)[0] <= stepShare * standing)
                    cores.setTo(255, piece);
                if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());
            }
            // A region of probable foreground apart from every core that
            // ends all round in a sharp step to its surround is an object of
            // its own, however much more a vivid one beside it stands out (a
            // face in its pale oval beside a colour wheel): its interior seeds.
            // A shadow ends in as sharp a step where it falls on a flat
            // surface, but keeps the tint of what it falls on.
            cv::Mat apart;
            const int apartCount = cv::connectedComponents(probable & ~strongNear, apart, 8, CV_32S);
            std::vector<double> sum(size_t(apartCount), 0);
            std::vector<int> area(size_t(apartCount), 0);
            for (int y = 0; y < h; ++y) {
                const int* l = apart.ptr<int>(y);
                const float* r = strength.ptr<float>(y);
                for (int x = 0; x < w; ++x) {
                    sum[size_t(l[x])] += r[x];
                    ++area[size_t(l[x])];
                }
            }
            for (int i = 1; i < apartCount; ++i) {
                if (area[size_t(i)] < minCore) continue;
                const double standing = sum[size_t(i)] / area[size_t(i)];
                if (standing < regionStanding) continue;
                const cv::Mat whole = apart == i;
                // The step is looked for around the region's outline: what it
                // encloses (the dark engine inside a motorcycle's red frame)
                // is no surround.
                cv::Mat outline = cv::Mat::zeros(h, w, CV_8U);
                {
                    std::vector<std::vector<cv::Point>> contours;
                    cv::findContours(whole.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
                    cv::drawContours(outline, contours, -1, cv::Scalar(255), cv::FILLED);
                }
                const cv::Mat ring = ringAround(outline);
                if (cv::countNonZero(ring) == 0 || cv::mean(strength, ring)[0] > regionStep * standing) continue;
                if (cv::norm(chromaticity(bgr, whole) - chromaticity(bgr, ring)) < regionTint) continue;
                cv::Mat inner;
                cv::erode(whole, inner, opening);
                cores |= inner;
                if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());
            }
        }
        // A subject cut by the frame in colours unlike the whole backdrop's
        // is sure well inside its region: the cut would otherwise give the
        // part of it that matches no core (a dark neck above a bright body)
        // to the backdrop. A region of one frame surface is not: on a
        // many-coloured backdrop it may be a patch of the backdrop.
        {
            cv::Mat inner;
            cv::erode(frame.sureCut, inner, opening);
            cores |= inner;
        }
        // Probable foreground is only what lies within reach of a sure core:
        // a stretch of a busy backdrop far from every core, however much it
        // stands out, is left to the cut as probable background.
        {
            cv::Mat near;
            const int reach = std::max(1, int(std::lround(seedReach * std::max(w, h))));
            cv::dilate(cores, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * reach + 1, 2 * reach + 1}));
            graphMask.setTo(cv::GC_PR_BGD, (graphMask == cv::GC_PR_FGD) & ~near);
        }
        graphMask.setTo(cv::GC_FGD, cores);
        cv::Mat border(h, w, CV_8UC1, cv::Scalar(255));
        border(cv::Rect(strip, strip, w - 2 * strip, h - 2 * strip)).setTo(0);
        graphMask.setTo(cv::GC_BGD, border & ~frame.cutByFrame);
        graphMask.setTo(cv::GC_BGD, alpha < 128);
        if (cv::countNonZero((graphMask == cv::GC_PR_FGD) | (graphMask == cv::GC_FGD)) < std::max(16, w * h / 1000))
            return unexpected(RecognitionError::noSubject());
        // The cut runs only around the probable foreground, with a margin of
        // a sixth of the picture's sides: far from it every pixel stays
        // background, and the graph's cost follows its size.
        const cv::Rect seeds = cv::boundingRect((graphMask == cv::GC_PR_FGD) | (graphMask == cv::GC_FGD));
        const int mx = w / 6, my = h / 6;
        const cv::Rect around =
            cv::Rect(seeds.x - mx, seeds.y - my, seeds.width + 2 * mx, seeds.height + 2 * my) & cv::Rect(0, 0, w, h);
        cv::Mat cut = graphMask(around).clone();
        const cv::Mat sure = graphMask == cv::GC_FGD;
        if (!detail::cutForeground(features.vectors(around), features.edges(around), cut, graphCutIterations, stop))
            return unexpected(RecognitionError::cancelled());
        graphMask.setTo(cv::GC_BGD);
        cut.copyTo(graphMask(around));

        const cv::Mat fg = foregroundOf(graphMask);
        // Pieces the cut left a hair apart are one object where the probable
        // foreground, its own small gaps bridged alike, runs across the gap:
        // a head above a dark collar and the suit below are one person, two
        // cups a hand's width apart stay two.
        const int gap = std::max(1, int(std::lround(0.01 * std::max(w, h))));
        const cv::Mat bridge = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * gap + 1, 2 * gap + 1});
        cv::Mat probableBridged, joined;
        cv::morphologyEx(probable, probableBridged, cv::MORPH_CLOSE, bridge);
        cv::morphologyEx(fg, joined, cv::MORPH_CLOSE, bridge);
        joined &= fg | probableBridged;
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8, CV_32S);
        // Only pieces grown from a sure core are objects: a patch of shadow or
        // texture the cut took along as probable foreground has none.
        std::vector<uint8_t> grown(size_t(n), 0);
        for (int y = 0; y < h; ++y) {
            const int* l = labels.ptr<int>(y);
            const uint8_t* sd = sure.ptr<uint8_t>(y);
            const uint8_t* in = fg.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x)
                if (sd[x] && in[x]) grown[size_t(l[x])] = 1;
        }
        std::vector<std::pair<int, int>> kept; // area, label
        const int minArea = std::max(16, int(minInstanceShare * w * h));
        int64_t covered = 0;
        for (int i = 1; i < n; ++i) {
            const int area = stats.at<int>(i, cv::CC_STAT_AREA);
            if (area >= minArea && grown[size_t(i)]) kept.emplace_back(area, i);
        }
        std::sort(kept.begin(), kept.end(), [](auto a, auto b) { return a.first > b.first; });
        // Pieces closer to each other than a share of the larger one's size
        // are parts of one object (a face above a dark collar and the suit
        // below it); pieces farther apart stay objects of their own, as two
        // cups a hand's width apart. The pieces are looked at from the
        // largest, so that the larger of a pair is the one measured from.
        std::vector<size_t> group(kept.size());
        for (size_t i = 0; i < kept.size(); ++i) group[i] = i;
        const auto root = [&](size_t i) {
            while (group[i] != i) i = group[i] = group[group[i]];
            return i;
        };
        {
            std::vector<int> index(size_t(n), -1);
            for (size_t i = 0; i < kept.size(); ++i) index[size_t(kept[i].second)] = int(i);
            const size_t looked = std::min<size_t>(kept.size(), 32);
            std::vector<float> nearest(kept.size());
            cv::Mat distance;
            for (size_t i = 0; i + 1 < looked; ++i) {
                cv::distanceTransform(labels != kept[i].second, distance, cv::DIST_L2, 3);
                std::fill(nearest.begin(), nearest.end(), std::numeric_limits<float>::max());
                for (int y = 0; y < h; ++y) {
                    const int* l = labels.ptr<int>(y);
                    const float* d = distance.ptr<float>(y);
                    for (int x = 0; x < w; ++x) {
                        const int j = index[size_t(l[x])];
                        if (j > int(i)) nearest[size_t(j)] = std::min(nearest[size_t(j)], d[x]);
                    }
                }
                for (size_t j = i + 1; j < looked; ++j) {
                    if (nearest[j] > float(partJoin * std::sqrt(double(kept[i].first)))) continue;
                    // Farther apart than the cut's own gaps, pieces are parts
                    // of one object only where what lies between them is no
                    // backdrop (a dark collar between a head and a suit):
                    // two objects with the backdrop between are two.
                    if (nearest[j] > float(2 * gap)) {
                        cv::Mat other;
                        cv::distanceTransform(labels != kept[j].second, other, cv::DIST_L2, 3);
                        const float d = nearest[j] + 1;
                        const cv::Mat between = (distance <= d) & (other <= d) & (labels != kept[i].second) &
                                                (labels != kept[j].second);
                        const int all = cv::countNonZero(between);
                        if (all > 0 && cv::countNonZero(between & (frame.raw < float(coreContrast))) * 2 >= all) continue;
                    }
                    group[root(j)] = root(i);
                }
                if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());
            }
        }
        // Objects are numbered from the largest.
        std::vector<int64_t> groupArea(kept.size(), 0);
        for (size_t i = 0; i < kept.size(); ++i) groupArea[root(i)] += kept[i].first;
        std::vector<size_t> roots;
        for (size_t i = 0; i < kept.size(); ++i)
            if (root(i) == i) roots.push_back(i);
        std::sort(roots.begin(), roots.end(), [&](size_t a, size_t b) { return groupArea[a] > groupArea[b]; });
        if (roots.size() > 255) roots.resize(255);
        std::vector<uint8_t> objectOf(kept.size(), 0);
        for (size_t r = 0; r < roots.size(); ++r) objectOf[roots[r]] = uint8_t(r + 1);
        std::vector<uint8_t> relabel(size_t(n), 0);
        for (size_t i = 0; i < kept.size(); ++i) {
            relabel[size_t(kept[i].second)] = objectOf[root(i)];
            if (objectOf[root(i)]) covered += kept[i].first;
        }
        if (kept.empty() || double(covered) > maxForegroundShare * w * h) return unexpected(RecognitionError::noSubject());
        // Whether there is a subject at all is decided by how much the most
        // distinct instance differs from the backdrop around it: on a wall of
        // bricks or a gradient the cut still finds pieces, but none stands out.
        const std::vector<cv::Vec4f> backdrop = sampledColours(features.vectors, (fg == 0) & (alpha >= 128), 4000);
        double mostDistinct = 0;
        for (const auto& [area, label] : kept) {
            mostDistinct = std::max(mostDistinct, distinctness(features.vectors, (labels == label) & fg, backdrop));
            if (mostDistinct >= needed) break;
            if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());
        }
        if (mostDistinct < needed) return unexpected(RecognitionError::noSubject());
        ForegroundInstances out;
        out.width = w;
        out.height = h;
        out.count = int(roots.size());
        out.labels.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const int* row = labels.ptr<int>(y);
            const uint8_t* in = fg.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x) out.labels[size_t(y) * size_t(w) + size_t(x)] = in[x] ? relabel[size_t(row[x])] : 0;
        }
        if (!recutEdges(features.vectors, graphMask == cv::GC_BGD, out, stop))
            return unexpected(RecognitionError::cancelled());
        return out;
    });
}

} // namespace

Expected<ForegroundInstances, RecognitionError> findForegroundInstances(const ReducedPicture& picture,
                                                                        std::stop_token stop)
{
    auto found = instancesOf(picture, stop, false);
    if (found || found.error().code != RecognitionError::Code::noSubject) return found;
    // Nothing stood out. Shades that chain may have joined a subject to its
    // backdrop (a dark blue subject standing on the bottom edge, cut on
    // three sides, before a grey wall): the frame's colours are grouped
    // strictly and the picture looked at again, for a subject that stands
    // out half as much again as otherwise needed.
    auto strict = instancesOf(picture, stop, true);
    return strict || strict.error().code != RecognitionError::Code::noSubject ? strict : found;
}

Expected<ForegroundInstances, RecognitionError> cachedForegroundInstances(const ReducedPicture& picture,
                                                                          std::stop_token stop)
{
    InstanceCache& cache = instanceCache();
    {
        const std::lock_guard hold(cache.lock);
        if (cache.value && cache.key == picture.fingerprint && cache.width == picture.width &&
            cache.height == picture.height)
            return *cache.value;
    }
    auto found = findForegroundInstances(picture, stop);
    if (!found) return found;
    const std::lock_guard hold(cache.lock);
    cache.key = picture.fingerprint;
    cache.width = picture.width;
    cache.height = picture.height;
    cache.value = *found;
    return found;
}

Expected<gfx::ImageRef, RecognitionError> upsampleAlongEdges(const std::vector<uint8_t>& mask, const ReducedPicture& reduced,
                                                             const gfx::Image& picture)
{
    return guarded([&]() -> Expected<gfx::ImageRef, RecognitionError> {
        if (mask.size() != size_t(reduced.width) * size_t(reduced.height) || picture.width() != reduced.fullWidth ||
            picture.height() != reduced.fullHeight)
            return unexpected(RecognitionError{RecognitionError::Code::render, gfx::renderFailedMessage});
        // The guided filter works at most at 2048 pixels on the longer side:
        // the reduced mask is enlarged to that size, pulled onto the edges of
        // the picture reduced to the same size, and only the result is
        // brought to full size.
        const int64_t w = picture.width(), h = picture.height();
        const double s = std::min(2048.0 / double(std::max(w, h)), 1.0);
        const int64_t gw = std::max<int64_t>(1, std::llround(s * double(w)));
        const int64_t gh = std::max<int64_t>(1, std::llround(s * double(h)));
        auto p = kernels::GrayFloatBuffer::make(gw, gh);
        if (!p) return unexpected(RecognitionError::memory());
        const cv::Mat small(reduced.height, reduced.width, CV_8UC1, const_cast<uint8_t*>(mask.data()));
        cv::Mat working(int(gh), int(gw), CV_32FC1, p->data());
        cv::Mat smallFloat;
        small.convertTo(smallFloat, CV_32F, 1.0 / 255);
        cv::resize(smallFloat, working, working.size(), 0, 0, cv::INTER_LINEAR);
        auto guide = kernels::grayFloatBuffer(picture, gw, gh);
        if (!guide) return unexpected(RecognitionError::memory());
        // Its reach covers the enlargement's blur: two reduced pixels.
        const int64_t radius = std::max<int64_t>(1, std::llround(2.0 * s / reduced.scale));
        auto q = kernels::guidedFilter(*p, *guide, radius, 0.0001f);
        if (!q) return unexpected(RecognitionError::memory());
        auto image = kernels::grayImageFromFloatBuffer(*q);
        if (!image) return unexpected(RecognitionError::memory());
        if (gw == w && gh == h) return *image;
        auto full = gfx::resizeHighQuality((*image)->pixels(), w, h);
        if (!full) return unexpected(RecognitionError::memory());
        return std::move(*full).intoImage();
    });
}

} // namespace lv::recognition
