#include "ui/layers/LayerRows.h"

#include "model/LayerHierarchy.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace lv::ui {

int layerRowHeight(const ImageLayer& layer)
{
    const size_t effects = layer.effects ? layer.effects->presentKinds().size() : 0;
    return layerMainLineHeight + layerEffectRowHeight * int(effects);
}

int layerRowIndent(int depth, bool clipped)
{
    return std::clamp(depth, 0, layerIndentLevels) * layerIndentStep + (clipped ? layerIndentStep : 0);
}

bool isEditableText(const ImageLayer& layer)
{
    return layer.text && layer.asset && layer.asset->image && layer.asset->image == layer.text->image;
}

int LayerRowState::rowHeight() const
{
    const size_t kinds = effects ? effects->presentKinds().size() : 0;
    return layerMainLineHeight + layerEffectRowHeight * int(kinds);
}

LayerRowState layerRowState(const ImageLayer& layer, int depth, bool visible)
{
    LayerRowState state;
    state.id = layer.id;
    state.depth = depth;
    state.visible = visible;
    state.name = layer.name;
    state.isVisible = layer.isVisible;
    state.width = layer.transform.size.width;
    state.height = layer.transform.size.height;
    state.parentID = layer.parentID;
    state.isGroup = layer.isGroup;
    if (layer.asset) state.image = layer.asset->image;
    state.editableText = isEditableText(layer);
    if (layer.effects) state.effects = std::make_shared<const LayerEffects>(*layer.effects);
    if (layer.mask) state.mask = std::make_shared<const LayerMask>(*layer.mask);
    state.maskSourceID = layer.maskSourceID;
    return state;
}

std::vector<LayerRowState> layerRowStates(const CanvasDocument* document, const std::unordered_set<Uuid>& collapsed)
{
    std::vector<LayerRowState> states;
    layerRowStates(document, collapsed, states);
    return states;
}

void layerRowStates(const CanvasDocument* document, const std::unordered_set<Uuid>& collapsed,
                    std::vector<LayerRowState>& states)
{
    states.clear();
    if (!document) return;
    const auto rows = LayerHierarchy::layerRows(document->layers, collapsed);
    states.reserve(rows.size());
    for (const auto& row : rows) states.push_back(layerRowState(*row.layer, row.depth, row.visible));
}

namespace {

template <class T>
bool sameValue(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b)
{
    return a == b || (a && b && *a == *b);
}

} // namespace

bool rowLookChanged(const LayerRowState& a, const LayerRowState& b)
{
    return a.id != b.id || a.depth != b.depth || a.visible != b.visible || a.isVisible != b.isVisible ||
           a.isGroup != b.isGroup || a.width != b.width || a.height != b.height || a.image != b.image ||
           a.editableText != b.editableText || a.parentID != b.parentID || a.maskSourceID != b.maskSourceID ||
           !sameValue(a.mask, b.mask) || !sameValue(a.effects, b.effects) || a.name != b.name;
}

std::string dimensionsText(const ImageLayer& layer, const std::function<std::string(double)>& percentText)
{
    const auto whole = [](double v) { return std::to_string(static_cast<long long>(std::round(v))); };
    std::string text = whole(layer.transform.size.width) + " \u00d7 " + whole(layer.transform.size.height) + " px";
    if (layer.asset && layer.asset->image && layer.asset->image->width() > 0) {
        const double percent = layer.transform.size.width / layer.asset->image->width() * 100;
        if (std::isfinite(percent) && std::abs(percent - 100) >= 0.05) text += " \u00b7 " + percentText(percent) + "%";
    }
    return text;
}

} // namespace lv::ui
