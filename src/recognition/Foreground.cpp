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

namespace lv::recognition {

RecognitionError RecognitionError::noSubject() { return {Code::noSubject, noSubjectMessage}; }
RecognitionError RecognitionError::cancelled() { return {Code::cancelled, "The recognition was cancelled."}; }
RecognitionError RecognitionError::memory()
{
    return {Code::memory, "There isn\u2019t enough memory to find the subject."};
}

namespace {

// How the foreground is told from the background. The contrast of a pixel is
// its distance, in Lab units with texture as a fourth axis, from the nearest
// colour of the picture's frame, measured against a scale that keeps an
// absolute meaning: never below `contrastFloor`, and wider when the frame's
// own colours vary a lot (a busy backdrop). The figures were chosen on the
// composites of bench/recognition/run-quality.sh.
struct Tuning {
    double uniformDeviation = 1.5; // Lab standard deviation below which nothing can stand out
    double contrastFloor = 25;     // Lab units that count as plainly distinct
    double spreadFactor = 3;       // how many times the backdrop's own spread is as distinct
    double lightnessWeight = 0.7;  // shadows change lightness above all: it weighs less
    double textureWeight = 20;     // Lab units per e-fold of the local lightness deviation
    int textureOpening = 9;        // the window that takes edge ridges out of the texture
    // A region of one frame surface this large (share of the picture),
    // touching the frame along at most `frameConnectivity` times the root of
    // its area, in at most `frameRuns` separate stretches, is a subject the
    // frame cuts. Frame colours closer than `frameGrouping` of the scale are
    // one surface.
    double frameSubjectShare = 0.05;
    double frameConnectivity = 3;
    int frameRuns = 2;
    double frameGrouping = 0.7;
    double saliencyWeight = 0.2;
    double centreBias = 0.25;      // saliency towards the picture's edges counts down to 1 minus this
    double probable = 0.4;         // score above which a pixel is probably foreground
    double sure = 0.7;             // score above which a core of pixels is surely foreground
    double minCoreShare = 0.002;   // cores smaller than this share of the picture seed nothing
    double coreRatio = 0.5;        // regions whose best core holds less than this share of the best seed nothing
    double memberRatio = 0.2;      // nor does any core of less than this share of the best
    double reach = 0.05;           // how far, as a share of the longer side, a seed's region reaches
    double minInstanceShare = 0.004;
    double maxForegroundShare = 0.97;
    double gapShare = 0.01;        // pieces this close (share of the longer side) in one seed region are one
    double minDistinctness = 0.12; // the best instance's colours must differ this much from its surround
    int iterations = 4;
};

constexpr Tuning tuning{};

constexpr int frameColours = 8;

cv::Mat bgrOf(const ReducedPicture& p) { return {p.height, p.width, CV_8UC3, const_cast<uint8_t*>(p.bgr.data())}; }
cv::Mat alphaOf(const ReducedPicture& p) { return {p.height, p.width, CV_8UC1, const_cast<uint8_t*>(p.alpha.data())}; }

uint64_t fnv1a(uint64_t h, const uint8_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

// The colour clustering and the cut's colour models start from OpenCV's
// random generator, one per thread whose state runs on from call to call:
// seeding it makes the same picture always give the same mask.
void seedRandomness() { cv::theRNG().state = 0x5eed31; }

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

cv::Mat disc(int radius) { return cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * radius + 1, 2 * radius + 1}); }

// What every step reads: Lab colour, the texture (the lightness's local
// deviation), both as one feature vector per pixel, and where the texture
// changes (an edge the colour alone may not show).
struct Features {
    cv::Mat lab;      // CV_32FC3
    cv::Mat vectors;  // CV_32FC4: L, a, b, texture, weighted for contrast
    cv::Mat edges;    // CV_32F, about 1 on the picture's typical texture edges
};

Features featuresOf(const cv::Mat& bgr)
{
    const Tuning& t = tuning;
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
    // Texture: the lightness's deviation over a 7 × 7 window, opened by a
    // window of the same size. An object's edge makes the deviation high
    // along a ridge as wide as the window; the opening takes such ridges
    // away, so that an edge does not read as texture around every object.
    cv::Mat mean, meanSquare, texture;
    cv::blur(lightness, mean, {7, 7});
    cv::blur(lightness.mul(lightness), meanSquare, {7, 7});
    cv::sqrt(cv::max(meanSquare - mean.mul(mean), 0), texture);
    cv::morphologyEx(texture, texture, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {t.textureOpening, t.textureOpening}));
    cv::GaussianBlur(texture, texture, {0, 0}, 2);
    // On a logarithmic scale: smooth against grainy is a wide step, one
    // grain against another a small one.
    cv::log(texture + 1, texture);
    texture *= t.textureWeight;
    std::vector<cv::Mat> channels;
    cv::split(f.lab, channels);
    channels[0] *= t.lightnessWeight;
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

cv::Mat clusterCentres(const std::vector<cv::Vec4f>& samples, cv::Mat* labels = nullptr)
{
    const int k = std::min<int>(frameColours, int(samples.size()));
    cv::Mat data(int(samples.size()), 4, CV_32F, const_cast<cv::Vec4f*>(samples.data()));
    cv::Mat assigned, centres;
    cv::kmeans(data, k, assigned, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.5), 2,
               cv::KMEANS_PP_CENTERS, centres);
    if (labels) *labels = assigned;
    return centres;
}

// Distance of every feature vector from the nearest of the centres, and
// which centre that is.
void nearestCentre(const cv::Mat& vectors, const cv::Mat& centres, cv::Mat& distance, cv::Mat& index)
{
    distance.create(vectors.size(), CV_32F);
    index.create(vectors.size(), CV_8U);
    distance.setTo(std::numeric_limits<float>::max());
    for (int c = 0; c < centres.rows; ++c) {
        const cv::Vec4f centre(centres.ptr<float>(c));
        for (int y = 0; y < vectors.rows; ++y) {
            const auto* row = vectors.ptr<cv::Vec4f>(y);
            auto* out = distance.ptr<float>(y);
            auto* which = index.ptr<uint8_t>(y);
            for (int x = 0; x < vectors.cols; ++x) {
                const cv::Vec4f d = row[x] - centre;
                const float v = d.dot(d);
                if (v < out[x]) {
                    out[x] = v;
                    which[x] = uint8_t(c);
                }
            }
        }
    }
    cv::sqrt(distance, distance);
}

// How many separate stretches of the frame each labelled region touches,
// read along the middle of the frame's strip: a subject the frame cuts meets
// it along one stretch (round a corner, or along three sides at most); a
// region that crosses the picture, like a band of a gradient, along two or
// more. Gaps shorter than the strip do not part a stretch.
std::vector<int> frameRuns(const cv::Mat& labels, int count, int strip)
{
    const int w = labels.cols, h = labels.rows, d = std::min(strip / 2, std::min(w, h) / 2 - 1);
    std::vector<int> ring;
    for (int x = d; x < w - d; ++x) ring.push_back(labels.at<int>(d, x));
    for (int y = d + 1; y < h - d; ++y) ring.push_back(labels.at<int>(y, w - 1 - d));
    for (int x = w - 2 - d; x >= d; --x) ring.push_back(labels.at<int>(h - 1 - d, x));
    for (int y = h - 2 - d; y > d; --y) ring.push_back(labels.at<int>(y, d));
    std::vector<int> runs(size_t(count), 0), lastSeen(size_t(count), -1), firstSeen(size_t(count), -1);
    const int n = int(ring.size());
    for (int i = 0; i < n; ++i) {
        const int l = ring[size_t(i)];
        if (l <= 0) continue;
        int& last = lastSeen[size_t(l)];
        if (last < 0) {
            firstSeen[size_t(l)] = i;
            runs[size_t(l)] = 1;
        } else if (i - last > strip) {
            ++runs[size_t(l)];
        }
        last = i;
    }
    // The ring closes: a stretch across its start is one, not two.
    for (int l = 1; l < count; ++l)
        if (runs[size_t(l)] > 1 && firstSeen[size_t(l)] + (n - lastSeen[size_t(l)]) <= strip) --runs[size_t(l)];
    return runs;
}

// How far each pixel stands from the picture's frame, 0 … 1 on the absolute
// scale (1: plainly distinct). The frame's colours are its background, except the stretches of
// the frame that a subject cut by it covers: a large region of one frame
// colour that reaches far inside for the little of the frame it touches
// (a portrait cut at the bottom, a cat filling the picture) is a subject,
// and its colours must not count as background.
cv::Mat frameContrast(const Features& f, int strip)
{
    const Tuning& t = tuning;
    const int w = f.vectors.cols, h = f.vectors.rows;
    std::vector<cv::Vec4f> samples;
    std::vector<cv::Point> where;
    const int step = std::max(1, (w + h) / 400);
    for (int y = 0; y < h; y += step)
        for (int x = 0; x < w; x += step)
            if (x < strip || y < strip || x >= w - strip || y >= h - strip) {
                samples.push_back(f.vectors.at<cv::Vec4f>(y, x));
                where.emplace_back(x, y);
            }
    // The backdrop's own spread: how far frame colours lie from centres
    // learnt without them.
    std::vector<cv::Vec4f> even, odd;
    for (size_t i = 0; i < samples.size(); ++i) (i % 2 ? odd : even).push_back(samples[i]);
    const cv::Mat evenCentres = clusterCentres(even);
    cv::Mat oddDistance, oddIndex;
    nearestCentre(cv::Mat(int(odd.size()), 1, CV_32FC4, odd.data()), evenCentres, oddDistance, oddIndex);
    std::vector<float> spread(oddDistance.begin<float>(), oddDistance.end<float>());
    std::nth_element(spread.begin(), spread.begin() + std::ptrdiff_t(spread.size() / 2), spread.end());
    const double scale = std::max(t.contrastFloor, t.spreadFactor * double(spread[spread.size() / 2]));

    cv::Mat centres = clusterCentres(samples);
    cv::Mat distance, index;
    nearestCentre(f.vectors, centres, distance, index);
    cv::Mat frame(h, w, CV_8U, cv::Scalar(255));
    frame(cv::Rect(strip, strip, w - 2 * strip, h - 2 * strip)).setTo(0);
    cv::Mat cutByFrame = cv::Mat::zeros(h, w, CV_8U);
    // Frame colours close to each other (shades of one surface) are looked
    // at together.
    std::vector<int> group(size_t(centres.rows));
    for (int c = 0; c < centres.rows; ++c) group[size_t(c)] = c;
    const auto root = [&](int c) {
        while (group[size_t(c)] != c) c = group[size_t(c)];
        return c;
    };
    for (int a = 0; a < centres.rows; ++a)
        for (int b = a + 1; b < centres.rows; ++b)
            if (cv::norm(centres.row(a), centres.row(b)) < t.frameGrouping * scale) group[size_t(root(b))] = root(a);
    std::vector<uint8_t> groupOf(size_t(centres.rows));
    for (int c = 0; c < centres.rows; ++c) groupOf[size_t(c)] = uint8_t(root(c));
    cv::Mat groups;
    cv::LUT(index, cv::Mat(1, 256, CV_8U, cv::Scalar(0)).setTo(0), groups);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = index.ptr<uint8_t>(y);
        uint8_t* out = groups.ptr<uint8_t>(y);
        for (int x = 0; x < w; ++x) out[x] = groupOf[in[x]];
    }
    const cv::Mat explained = distance < 0.5 * scale;
    for (int c = 0; c < centres.rows; ++c) {
        if (root(c) != c) continue;
        cv::Mat region = (groups == c) & explained, labels, stats, centroids;
        cv::morphologyEx(region, region, cv::MORPH_OPEN, disc(1));
        const int count = cv::connectedComponentsWithStats(region, labels, stats, centroids, 8, CV_32S);
        std::vector<int> contact(size_t(count), 0);
        for (int y = 0; y < h; ++y) {
            const int* l = labels.ptr<int>(y);
            const uint8_t* fr = frame.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x)
                if (fr[x] && l[x]) ++contact[size_t(l[x])];
        }
        const std::vector<int> runs = frameRuns(labels, count, strip);
        for (int i = 1; i < count; ++i) {
            const double area = stats.at<int>(i, cv::CC_STAT_AREA);
            const double along = double(contact[size_t(i)]) / strip;
            if (runs[size_t(i)] <= t.frameRuns && area >= t.frameSubjectShare * w * h &&
                along / std::sqrt(area) <= t.frameConnectivity)
                cutByFrame.setTo(255, labels == i);
        }
    }
    if (cv::countNonZero(cutByFrame) > 0) {
        std::vector<cv::Vec4f> backdrop;
        for (size_t i = 0; i < samples.size(); ++i)
            if (!cutByFrame.at<uint8_t>(where[i])) backdrop.push_back(samples[i]);
        if (backdrop.size() * 4 >= samples.size()) {
            centres = clusterCentres(backdrop);
            nearestCentre(f.vectors, centres, distance, index);
        }
    }
    distance *= 1.0 / scale;
    cv::min(distance, 1.0f, distance);
    return distance;
}

// Histogram distinctness of a mask's colours from those of a ring around
// it: 0 when both hold the same colours, 1 when they share none.
double distinctness(const cv::Mat& lab, const cv::Mat& mask, int ringWidth)
{
    cv::Mat ring;
    cv::dilate(mask, ring, disc(ringWidth));
    ring &= ~mask;
    constexpr int bins = 8 * 16 * 16;
    std::vector<double> inside(bins, 0), around(bins, 0);
    double nIn = 0, nAround = 0;
    for (int y = 0; y < lab.rows; ++y) {
        const auto* row = lab.ptr<cv::Vec3f>(y);
        const uint8_t* m = mask.ptr<uint8_t>(y);
        const uint8_t* r = ring.ptr<uint8_t>(y);
        for (int x = 0; x < lab.cols; ++x) {
            if (!m[x] && !r[x]) continue;
            const int l = std::clamp(int(row[x][0] / 12.5f), 0, 7);
            const int a = std::clamp(int((row[x][1] + 128) / 16), 0, 15);
            const int b = std::clamp(int((row[x][2] + 128) / 16), 0, 15);
            const int bin = (l * 16 + a) * 16 + b;
            if (m[x]) {
                inside[size_t(bin)] += 1;
                nIn += 1;
            } else {
                around[size_t(bin)] += 1;
                nAround += 1;
            }
        }
    }
    if (nIn == 0 || nAround == 0) return 0;
    double overlap = 0;
    for (int i = 0; i < bins; ++i) overlap += std::sqrt(inside[size_t(i)] / nIn * around[size_t(i)] / nAround);
    return 1 - overlap;
}

// The last few pictures' answers, the latest first: a few, so that pictures
// in several tabs, or worked on side by side, do not push each other out.
// "No subject" is an answer too, kept like instances.
struct InstanceCache {
    static constexpr size_t entries = 4;
    struct Entry {
        uint64_t key = 0;
        int width = 0, height = 0;
        Expected<ForegroundInstances, RecognitionError> value;
    };
    std::mutex lock;
    std::vector<Entry> held; // most recent first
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

Expected<ForegroundInstances, RecognitionError> findForegroundInstances(const ReducedPicture& picture,
                                                                        std::stop_token stop)
{
    return guarded([&]() -> Expected<ForegroundInstances, RecognitionError> {
        const Tuning& t = tuning;
        const cv::Mat bgr = bgrOf(picture), alpha = alphaOf(picture);
        const int w = picture.width, h = picture.height;
        if (w < 8 || h < 8) return unexpected(RecognitionError::noSubject());
        seedRandomness();
        const Features features = featuresOf(bgr);
        cv::Scalar mean, deviation;
        cv::meanStdDev(features.lab, mean, deviation, alpha >= 128);
        if (std::max({deviation[0], deviation[1], deviation[2]}) < t.uniformDeviation)
            return unexpected(RecognitionError::noSubject());
        if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());

        // Where the picture stands out: the contrast with its frame, with a
        // little fine-grained saliency, itself weighted gently towards the
        // centre (the contrast is not: a subject the frame cuts keeps it).
        cv::Mat saliency;
        auto detector = cv::saliency::StaticSaliencyFineGrained::create();
        if (!detector->computeSaliency(bgr, saliency)) saliency = cv::Mat::zeros(h, w, CV_32F);
        saliency = normalised(saliency);
        cv::GaussianBlur(saliency, saliency, {0, 0}, std::max(1.0, 0.01 * std::max(w, h)));
        saliency = normalised(saliency);
        const int strip = std::max(2, std::min(w, h) / 40);
        const cv::Mat contrast = frameContrast(features, strip);
        for (int y = 0; y < h; ++y) {
            auto* row = saliency.ptr<float>(y);
            const double dy = (y + 0.5) / h - 0.5;
            for (int x = 0; x < w; ++x) {
                const double dx = (x + 0.5) / w - 0.5;
                row[x] *= float(1 - t.centreBias + t.centreBias * std::exp(-(dx * dx + dy * dy) / (2 * 0.3 * 0.3)));
            }
        }
        cv::Mat score = (1 - t.saliencyWeight) * contrast + t.saliencyWeight * saliency;
        score.setTo(0, alpha < 128);
        if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());

        // Sure seeds: the cores where the score is high. Cores within one
        // region of probable foreground (its small gaps bridged: the collar
        // between a head and a suit) are seeds together; regions whose
        // strongest core holds less than a fair share of the strongest
        // core's weight are left to compete as background, so that a clear
        // subject does not bring every lesser contrast of the picture with it.
        const int gap = std::max(1, int(std::lround(t.gapShare * std::max(w, h))));
        cv::Mat probableBridged, bridgedLabels;
        cv::morphologyEx(score > t.probable, probableBridged, cv::MORPH_CLOSE, disc(gap));
        const int bridgedCount = cv::connectedComponents(probableBridged, bridgedLabels, 8, CV_32S);
        cv::Mat cores;
        cv::morphologyEx(score > t.sure, cores, cv::MORPH_OPEN, disc(2));
        cv::Mat coreLabels, coreStats, centroids;
        const int coreCount = cv::connectedComponentsWithStats(cores, coreLabels, coreStats, centroids, 8, CV_32S);
        const double minCore = std::max(16.0, t.minCoreShare * w * h);
        std::vector<double> coreMass(size_t(coreCount), 0), mass(size_t(bridgedCount), 0);
        std::vector<int> regionOfCore(size_t(coreCount), 0);
        for (int y = 0; y < h; ++y) {
            const int* l = coreLabels.ptr<int>(y);
            const int* region = bridgedLabels.ptr<int>(y);
            const float* sc = score.ptr<float>(y);
            for (int x = 0; x < w; ++x)
                if (l[x] && coreStats.at<int>(l[x], cv::CC_STAT_AREA) >= minCore) {
                    coreMass[size_t(l[x])] += sc[x];
                    regionOfCore[size_t(l[x])] = region[x];
                }
        }
        // A region weighs as much as its strongest core: many lesser cores
        // together do not outweigh one clear subject.
        for (int i = 1; i < coreCount; ++i)
            mass[size_t(regionOfCore[size_t(i)])] = std::max(mass[size_t(regionOfCore[size_t(i)])], coreMass[size_t(i)]);
        mass[0] = 0;
        const double strongest = *std::max_element(mass.begin(), mass.end());
        if (strongest <= 0) return unexpected(RecognitionError::noSubject());
        cv::Mat seeds(h, w, CV_8U);
        for (int y = 0; y < h; ++y) {
            const int* l = coreLabels.ptr<int>(y);
            const int* region = bridgedLabels.ptr<int>(y);
            uint8_t* out = seeds.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x)
                out[x] = l[x] && coreStats.at<int>(l[x], cv::CC_STAT_AREA) >= minCore &&
                                 mass[size_t(region[x])] >= t.coreRatio * strongest &&
                                 coreMass[size_t(l[x])] >= t.memberRatio * strongest
                             ? 255
                             : 0;
        }

        // Probable foreground: the connected region above the probable
        // score around each seed, as far as a seed's reach.
        cv::Mat regionLabels;
        const int regionCount = cv::connectedComponents(score > t.probable, regionLabels, 8, CV_32S);
        std::vector<uint8_t> seeded(size_t(regionCount), 0);
        for (int y = 0; y < h; ++y) {
            const int* l = regionLabels.ptr<int>(y);
            const uint8_t* sd = seeds.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x)
                if (sd[x]) seeded[size_t(l[x])] = 255;
        }
        seeded[0] = 0;
        cv::Mat seedRegion(h, w, CV_8U);
        for (int y = 0; y < h; ++y) {
            const int* l = regionLabels.ptr<int>(y);
            uint8_t* out = seedRegion.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x) out[x] = seeded[size_t(l[x])];
        }
        cv::Mat near;
        cv::dilate(seeds, near, disc(std::max(1, int(t.reach * std::max(w, h)))));
        seedRegion &= near;

        cv::Mat graphMask(h, w, CV_8UC1, cv::Scalar(detail::probableBackground));
        graphMask.setTo(detail::probableForeground, seedRegion);
        graphMask.setTo(detail::sureForeground, seeds);
        // The frame is surely background, except where the probable
        // foreground reaches it: a subject the frame cuts keeps its pixels
        // up to the edge.
        cv::Mat reached;
        cv::dilate(seedRegion | seeds, reached, cv::getStructuringElement(cv::MORPH_RECT, {4 * strip + 3, 4 * strip + 3}));
        cv::Mat frame(h, w, CV_8UC1, cv::Scalar(255));
        frame(cv::Rect(strip, strip, w - 2 * strip, h - 2 * strip)).setTo(0);
        graphMask.setTo(detail::sureBackground, frame & ~reached);
        graphMask.setTo(detail::sureBackground, alpha < 128);

        // The cut runs only around the probable foreground, with a margin of
        // a sixth of the picture's sides: far from it every pixel stays
        // background, and the graph's cost follows its size.
        const cv::Rect probableBox = cv::boundingRect(seedRegion | seeds);
        const int mx = w / 6, my = h / 6;
        const cv::Rect around = cv::Rect(probableBox.x - mx, probableBox.y - my, probableBox.width + 2 * mx,
                                         probableBox.height + 2 * my) &
                                cv::Rect(0, 0, w, h);
        cv::Mat cut = graphMask(around).clone();
        if (cv::countNonZero((cut == detail::sureBackground) | (cut == detail::probableBackground)) == 0)
            return unexpected(RecognitionError::noSubject());
        if (!detail::cutForeground(features.vectors(around), features.edges(around), cut, t.iterations, stop))
            return unexpected(RecognitionError::cancelled());
        graphMask.setTo(detail::sureBackground);
        cut.copyTo(graphMask(around));

        // Instances: the pieces of the foreground grown from a sure seed,
        // pieces that (all but) touch inside one seed region joined.
        cv::Mat fg = (graphMask == detail::sureForeground) | (graphMask == detail::probableForeground);
        cv::morphologyEx(fg, fg, cv::MORPH_OPEN, disc(1));
        cv::Mat pieces, pieceStats;
        const int pieceCount = cv::connectedComponentsWithStats(fg, pieces, pieceStats, centroids, 8, CV_32S);
        std::vector<uint8_t> grown(size_t(pieceCount), 0);
        for (int y = 0; y < h; ++y) {
            const int* l = pieces.ptr<int>(y);
            const uint8_t* sd = seeds.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x)
                if (sd[x]) grown[size_t(l[x])] = 1;
        }
        const int minArea = std::max(16, int(t.minInstanceShare * w * h));
        cv::Mat kept(h, w, CV_8U);
        for (int y = 0; y < h; ++y) {
            const int* l = pieces.ptr<int>(y);
            uint8_t* out = kept.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x)
                out[x] = l[x] && grown[size_t(l[x])] && pieceStats.at<int>(l[x], cv::CC_STAT_AREA) >= minArea ? 255 : 0;
        }
        // A gap the closing bridges joins two pieces only where the
        // probable foreground, its own small gaps bridged alike, runs
        // across it: a head above a collar of background and the suit
        // below are one astronaut, two cups a hand's width apart are two.
        cv::Mat bridged;
        cv::morphologyEx(kept, bridged, cv::MORPH_CLOSE, disc(gap));
        bridged &= kept | probableBridged;
        cv::Mat objects;
        const int objectCount = cv::connectedComponents(bridged, objects, 8, CV_32S);

        // Each object's distinctness from its surround decides whether there
        // is a subject at all.
        const int ringWidth = std::max(4, std::min(w, h) / 40);
        std::vector<std::pair<double, int>> ranked; // distinctness, object
        for (int i = 1; i < objectCount; ++i) {
            const cv::Mat object = (objects == i) & kept;
            if (cv::countNonZero(object) == 0) continue;
            ranked.emplace_back(distinctness(features.lab, object, ringWidth), i);
            if (stop.stop_requested()) return unexpected(RecognitionError::cancelled());
        }
        std::sort(ranked.begin(), ranked.end(), [](auto a, auto b) { return a.first > b.first; });
        if (ranked.empty() || ranked.front().first < t.minDistinctness) return unexpected(RecognitionError::noSubject());
        std::vector<std::pair<int, int>> chosen; // area, object
        for (const auto& [distinct, i] : ranked) chosen.emplace_back(cv::countNonZero((objects == i) & kept), i);
        std::sort(chosen.begin(), chosen.end(), [](auto a, auto b) { return a.first > b.first; });
        if (chosen.size() > 255) chosen.resize(255);
        std::vector<uint8_t> relabel(size_t(objectCount), 0);
        int64_t covered = 0;
        for (size_t i = 0; i < chosen.size(); ++i) {
            relabel[size_t(chosen[i].second)] = uint8_t(i + 1);
            covered += chosen[i].first;
        }
        if (double(covered) > t.maxForegroundShare * w * h) return unexpected(RecognitionError::noSubject());
        ForegroundInstances out;
        out.width = w;
        out.height = h;
        out.count = int(chosen.size());
        out.labels.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const int* row = objects.ptr<int>(y);
            const uint8_t* k = kept.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x)
                out.labels[size_t(y) * size_t(w) + size_t(x)] = k[x] ? relabel[size_t(row[x])] : uint8_t(0);
        }
        return out;
    });
}

Expected<ForegroundInstances, RecognitionError> cachedForegroundInstances(const ReducedPicture& picture,
                                                                          std::stop_token stop)
{
    InstanceCache& cache = instanceCache();
    const auto matches = [&](const InstanceCache::Entry& e) {
        return e.key == picture.fingerprint && e.width == picture.width && e.height == picture.height;
    };
    {
        const std::lock_guard hold(cache.lock);
        const auto at = std::find_if(cache.held.begin(), cache.held.end(), matches);
        if (at != cache.held.end()) {
            std::rotate(cache.held.begin(), at, at + 1);
            return cache.held.front().value;
        }
    }
    auto found = findForegroundInstances(picture, stop);
    if (!found && found.error().code != RecognitionError::Code::noSubject) return found;
    const std::lock_guard hold(cache.lock);
    if (std::find_if(cache.held.begin(), cache.held.end(), matches) == cache.held.end()) {
        cache.held.insert(cache.held.begin(), {picture.fingerprint, picture.width, picture.height, found});
        if (cache.held.size() > InstanceCache::entries) cache.held.pop_back();
    }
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
