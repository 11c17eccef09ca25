#pragma once
// The filters feature's state: the open filter and the panel's parameters;
// and what the feature asks of the filter engine built on top of it.

#include "filters/FilterEdit.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"

#include <functional>
#include <memory>

namespace lv {

// Replaceable; a new state starts with the least behaviour, and the filter
// engine installs its own when a tab is set up.
struct FilterServices {
    // Applies new settings to the open filter and schedules its preview. The
    // least form stores them.
    std::function<void(EditorSession&, const FilterSettings&, bool preview)> updateFilterSettings;
};

struct FilterState {
    explicit FilterState(EditorSession& session);

    OpenEdit<std::shared_ptr<FilterEdit>, Notice::always> filterEdit;
    Tracked<FilterSettings> filterSettings;
    FilterServices services;
};

inline FilterState& filterState(EditorSession& session) { return session.state<FilterState>(); }
inline const FilterState& filterState(const EditorSession& session) { return session.state<FilterState>(); }

} // namespace lv
