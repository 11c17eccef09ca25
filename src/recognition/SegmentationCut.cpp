#include "detail/SegmentationCut.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc/detail/gcgraph.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace lv::recognition::detail {

namespace {

constexpr int mixtureComponents = 5;
// The pairwise term's weight, and a seed's hold on its label: above what all
// eight neighbours together can pull.
constexpr double smoothness = 50;
constexpr double seedHold = 9 * smoothness;
// How much cheaper an edge of typical strength makes a cut across it.
constexpr double edgeCheapening = 2;
// Added to every covariance: a flat patch of one colour must not make a
// component collapse onto a point.
constexpr double covarianceFloor = 0.05;

using Feature = cv::Vec4f;

class Mixture {
public:
    // Learns each component from the samples assigned to it; components left
    // without samples drop out.
    void learn(const std::vector<Feature>& samples, const std::vector<int>& assignment)
    {
        struct Sums {
            cv::Vec4d sum;
            cv::Matx44d products;
            int64_t count = 0;
        };
        std::array<Sums, mixtureComponents> sums{};
        for (size_t i = 0; i < samples.size(); ++i) {
            Sums& s = sums[size_t(assignment[i])];
            const cv::Vec4d x = samples[i];
            s.sum += x;
            s.products += x * x.t();
            ++s.count;
        }
        for (size_t k = 0; k < mixtureComponents; ++k) {
            Component& c = components_[k];
            const Sums& s = sums[k];
            c.factor = 0;
            if (s.count == 0) continue;
            const double n = double(s.count);
            c.mean = s.sum * (1 / n);
            cv::Matx44d covariance = s.products * (1 / n) - c.mean * c.mean.t();
            for (int d = 0; d < 4; ++d) covariance(d, d) += covarianceFloor;
            const double determinant = cv::determinant(covariance);
            if (!(determinant > 1e-12)) continue;
            c.inverse = covariance.inv(cv::DECOMP_CHOLESKY);
            c.factor = (n / double(samples.size())) / std::sqrt(std::pow(2 * CV_PI, 4) * determinant);
        }
    }

    // The mixture's density at x, and its likeliest component.
    std::pair<double, int> evaluate(const Feature& x) const
    {
        double total = 0, highest = -1;
        int best = 0;
        for (size_t k = 0; k < mixtureComponents; ++k) {
            const double p = componentDensity(k, x);
            total += p;
            if (p > highest) {
                highest = p;
                best = int(k);
            }
        }
        return {total, best};
    }

private:
    struct Component {
        cv::Vec4d mean;
        cv::Matx44d inverse;
        double factor = 0; // weight over the normalisation; 0 when dropped out
    };
    std::array<Component, mixtureComponents> components_{};

    double componentDensity(size_t k, const Feature& x) const
    {
        const Component& c = components_[k];
        if (c.factor == 0) return 0;
        const cv::Vec4d d = cv::Vec4d(x) - c.mean;
        const double q = d.dot(c.inverse * d);
        return c.factor * std::exp(-0.5 * q);
    }
};

// k-means clusters as the first assignment of the samples to components.
std::vector<int> clustered(const std::vector<Feature>& samples)
{
    std::vector<int> assignment(samples.size(), 0);
    const int k = std::min<int>(mixtureComponents, int(samples.size()));
    if (k < 2) return assignment;
    const cv::Mat data(int(samples.size()), 4, CV_32F, const_cast<Feature*>(samples.data()));
    cv::Mat labels, centres;
    cv::kmeans(data, k, labels, cv::TermCriteria(cv::TermCriteria::MAX_ITER, 10, 0.0), 1, cv::KMEANS_PP_CENTERS,
               centres);
    for (size_t i = 0; i < samples.size(); ++i) assignment[i] = labels.at<int>(int(i));
    return assignment;
}

// The pairwise weights towards the left, up-left, up and up-right neighbour
// of every pixel (0 where there is none).
struct Pairwise {
    std::vector<std::array<double, 4>> weights;
};

Pairwise pairwiseWeights(const cv::Mat& features, const cv::Mat& edges)
{
    const int w = features.cols, h = features.rows;
    static constexpr std::array<std::array<int, 2>, 4> steps{{{-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
    const auto difference = [&](int x, int y, int dx, int dy) {
        const Feature d = features.at<Feature>(y, x) - features.at<Feature>(y + dy, x + dx);
        return double(d.dot(d));
    };
    double total = 0;
    int64_t pairs = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (const auto& s : steps) {
                if (x + s[0] < 0 || x + s[0] >= w || y + s[1] < 0) continue;
                total += difference(x, y, s[0], s[1]);
                ++pairs;
            }
    const double beta = total > 0 ? double(pairs) / (2 * total) : 0;
    Pairwise p;
    p.weights.assign(size_t(w) * size_t(h), {0, 0, 0, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (size_t k = 0; k < steps.size(); ++k) {
                const int dx = steps[k][0], dy = steps[k][1];
                if (x + dx < 0 || x + dx >= w || y + dy < 0) continue;
                const double edge = 0.5 * double(edges.at<float>(y, x) + edges.at<float>(y + dy, x + dx));
                const double distance = (dx != 0 && dy != 0) ? std::sqrt(2.0) : 1.0;
                p.weights[size_t(y) * size_t(w) + size_t(x)][k] =
                    smoothness / distance * std::exp(-beta * difference(x, y, dx, dy)) / (1 + edgeCheapening * edge);
            }
    return p;
}

} // namespace

bool cutForeground(const cv::Mat& features, const cv::Mat& edges, cv::Mat& labels, int iterations,
                   const std::stop_token& stop)
{
    CV_Assert(features.type() == CV_32FC4 && edges.type() == CV_32F && labels.type() == CV_8U);
    CV_Assert(features.size() == labels.size() && edges.size() == labels.size());
    const int w = features.cols, h = features.rows;
    const size_t n = size_t(w) * size_t(h);
    const Pairwise pairwise = pairwiseWeights(features, edges);
    // Each pixel's component in the model of its label: from k-means at
    // first, then the likeliest one, found while the graph is built.
    std::vector<int> component(n, 0);
    {
        std::vector<Feature> fgSamples, bgSamples;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                (isForeground(labels.at<uint8_t>(y, x)) ? fgSamples : bgSamples).push_back(features.at<Feature>(y, x));
        if (fgSamples.empty() || bgSamples.empty()) return true;
        const std::vector<int> fgClusters = clustered(fgSamples), bgClusters = clustered(bgSamples);
        size_t f = 0, b = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                component[size_t(y) * size_t(w) + size_t(x)] =
                    isForeground(labels.at<uint8_t>(y, x)) ? fgClusters[f++] : bgClusters[b++];
    }
    std::vector<int> fgComponent(n, 0), bgComponent(n, 0);
    std::vector<Feature> samples;
    std::vector<int> assignment;
    const auto learn = [&](Mixture& model, bool foreground) {
        samples.clear();
        assignment.clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (isForeground(labels.at<uint8_t>(y, x)) == foreground) {
                    samples.push_back(features.at<Feature>(y, x));
                    assignment.push_back(component[size_t(y) * size_t(w) + size_t(x)]);
                }
        model.learn(samples, assignment);
        return !samples.empty();
    };
    Mixture foreground, background;
    for (int pass = 0; pass < iterations; ++pass) {
        if (stop.stop_requested()) return false;
        if (!learn(foreground, true) || !learn(background, false)) return true;

        cv::detail::GCGraph<double> graph(unsigned(n), unsigned(2 * 4 * n));
        for (int y = 0; y < h; ++y) {
            const auto* row = features.ptr<Feature>(y);
            const uint8_t* seeds = labels.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x) {
                const int v = graph.addVtx();
                const auto [fgDensity, fgBest] = foreground.evaluate(row[x]);
                const auto [bgDensity, bgBest] = background.evaluate(row[x]);
                fgComponent[size_t(v)] = fgBest;
                bgComponent[size_t(v)] = bgBest;
                // The source side is the foreground: its link carries what the
                // background label costs, the sink's what the foreground costs.
                double asBackground = 0, asForeground = 0;
                if (seeds[x] == sureForeground) {
                    asBackground = seedHold;
                } else if (seeds[x] == sureBackground) {
                    asForeground = seedHold;
                } else {
                    asBackground = -std::log(bgDensity + 1e-300);
                    asForeground = -std::log(fgDensity + 1e-300);
                }
                graph.addTermWeights(v, asBackground, asForeground);
                const auto& weights = pairwise.weights[size_t(v)];
                if (x > 0) graph.addEdges(v, v - 1, weights[0], weights[0]);
                if (x > 0 && y > 0) graph.addEdges(v, v - w - 1, weights[1], weights[1]);
                if (y > 0) graph.addEdges(v, v - w, weights[2], weights[2]);
                if (x + 1 < w && y > 0) graph.addEdges(v, v - w + 1, weights[3], weights[3]);
            }
        }
        if (stop.stop_requested()) return false;
        graph.maxFlow();
        for (int y = 0; y < h; ++y) {
            uint8_t* seeds = labels.ptr<uint8_t>(y);
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (seeds[x] == probableForeground || seeds[x] == probableBackground)
                    seeds[x] = graph.inSourceSegment(int(i)) ? probableForeground : probableBackground;
                component[i] = isForeground(seeds[x]) ? fgComponent[i] : bgComponent[i];
            }
        }
    }
    return !stop.stop_requested();
}

} // namespace lv::recognition::detail
