#pragma once
// The graph cut behind the foreground: colour-and-texture models of the
// foreground and the background (mixtures of Gaussians, learnt from the
// seeds and again from each cut), and a pairwise term that makes a cut cheap
// where neighbouring pixels differ in colour or texture or where the picture
// has an edge. OpenCV's own grabCut weighs colour differences alone, which
// cannot part a subject from a backdrop of its own colour.

#ifndef LV_INSIDE_lv_recognition
#error "a private header of lv_recognition: include it from the library's own sources only"
#endif

#include <opencv2/core.hpp>

#include <cstdint>
#include <stop_token>

namespace lv::recognition::detail {

// Seed labels, with the values of OpenCV's GC_* constants.
enum Seed : uint8_t { sureBackground = 0, sureForeground = 1, probableBackground = 2, probableForeground = 3 };

inline bool isForeground(uint8_t seed) { return seed == sureForeground || seed == probableForeground; }

// features: CV_32FC4, one feature vector per pixel (colour and texture, in
// comparable units); edges: CV_32F, 0 where the picture is smooth and about 1
// on its typical edges; labels: CV_8U seeds, of which the probable ones are
// relabelled by each pass. Needs at least one foreground and one background
// seed of either kind. False when stopped between passes.
bool cutForeground(const cv::Mat& features, const cv::Mat& edges, cv::Mat& labels, int iterations,
                   const std::stop_token& stop);

} // namespace lv::recognition::detail
