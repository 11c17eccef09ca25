#pragma once
// Clipping groups: a base (not a folder, no link of its own) followed directly
// above it, among the children of the same folder, by members whose live-mask
// link names that base. A clipped layer has no field of its own; the link is
// its maskSourceID. These functions find groups and keep them whole while
// layers move and folders dissolve.

#include "model/ImageLayer.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <vector>

namespace lv {

// Indices of the layers with this parent (none: the top level), bottom first.
std::vector<size_t> siblingIndices(const std::vector<ImageLayer>& layers, const std::optional<Uuid>& parentID);

// The base a layer would be clipped to: the layer directly below it among its
// siblings, or that layer's own source when it is already a member. None at
// the bottom of its folder or above a folder.
std::optional<Uuid> clippingBaseFor(const std::vector<ImageLayer>& layers, const Uuid& layerID);

// What releasing a clipped layer unlinks: the layer and the members directly
// above it that share its source. Empty when the layer has no link.
std::vector<Uuid> clippingReleaseRun(const std::vector<ImageLayer>& layers, const Uuid& layerID);

// After a move: a layer dropped between members of a group (or between a base
// and its first member) joins that group.
void joinClippingGroupAfterMove(const Uuid& movedID, std::vector<ImageLayer>& layers);

// Clears every link that does not name the base of the clipping group the
// layer now sits in.
void releaseBrokenClipLinks(std::vector<ImageLayer>& layers);

} // namespace lv
