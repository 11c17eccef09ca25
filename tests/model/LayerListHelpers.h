#pragma once
// Reading and building small layer lists by name in the layer-edit tests.

#include "ModelFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::test {

inline ImageLayer inFolder(ImageLayer layer, const ImageLayer& folder)
{
    layer.parentID = folder.id;
    return layer;
}

inline ImageLayer clippedTo(ImageLayer layer, const ImageLayer& base)
{
    layer.maskSourceID = base.id;
    return layer;
}

inline const ImageLayer& named(const std::vector<ImageLayer>& layers, const std::string& name)
{
    for (const ImageLayer& layer : layers)
        if (layer.name == name) return layer;
    ADD_FAILURE() << "no layer named " << name;
    static const ImageLayer none;
    return none;
}

// The names of the layers, in array order.
inline std::vector<std::string> namesOf(const std::vector<ImageLayer>& layers)
{
    std::vector<std::string> out;
    for (const ImageLayer& layer : layers) out.push_back(layer.name);
    return out;
}

// The name of the layer with the id: "" for none, "?" for an id of no layer.
inline std::string nameOf(const std::vector<ImageLayer>& layers, const std::optional<Uuid>& id)
{
    if (!id) return "";
    for (const ImageLayer& layer : layers)
        if (layer.id == *id) return layer.name;
    return "?";
}

// The name of the layer's folder ("" at the top level), or of its mask source.
inline std::string parentName(const std::vector<ImageLayer>& layers, const std::string& name)
{
    return nameOf(layers, named(layers, name).parentID);
}

inline std::string sourceName(const std::vector<ImageLayer>& layers, const std::string& name)
{
    return nameOf(layers, named(layers, name).maskSourceID);
}

} // namespace lv::test
