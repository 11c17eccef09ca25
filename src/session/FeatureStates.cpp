#include "session/FeatureStates.h"

namespace lv {

FeatureStates::~FeatureStates()
{
    while (!entries_.empty()) entries_.pop_back();
}

void* FeatureStates::find(const void* key) const
{
    for (const Entry& entry : entries_)
        if (entry.key == key) return entry.state.get();
    return nullptr;
}

} // namespace lv
