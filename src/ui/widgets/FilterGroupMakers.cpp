#include "ui/widgets/FilterGroupMakers.h"

#include <map>

namespace lv::ui {

namespace {

// Makers of the kinds other features provide, installed once at start (on the main thread).
std::map<FilterKind, FilterGroupMaker>& groupMakers()
{
    static std::map<FilterKind, FilterGroupMaker> makers;
    return makers;
}

} // namespace

void installFilterGroupMaker(FilterKind kind, FilterGroupMaker maker)
{
    groupMakers()[kind] = std::move(maker);
}

FilterGroupMaker filterGroupMaker(FilterKind kind)
{
    const auto found = groupMakers().find(kind);
    return found == groupMakers().end() ? FilterGroupMaker{} : found->second;
}

} // namespace lv::ui
