#pragma once
// The filter panel's controls for kinds that other features provide: the
// registry lives here, below both the panel and those features, so that
// neither has to know the other.

#include "filters/engine/FilterSettings.h"

#include <functional>
#include <memory>

class QWidget;

namespace lv {
class EditorSession;
}

namespace lv::ui {

// The controls of a kind that another feature provides (the Camera Raw
// Filter's pages, Remove Background's options). The feature installs its maker
// once at start; the panel then puts what the maker returns where a built-in
// kind's rows go, under the same frame (Preview, the preview's error, the
// selection note, Cancel and OK). The made widget writes its changes through
// the session's `updateFilterSettings` and follows `filterEdit` itself; it is
// parented to the panel and goes with it. Without a maker the kind shows no
// controls of its own.
using FilterGroupMaker = std::function<QWidget*(const std::shared_ptr<EditorSession>& session, QWidget* parent)>;
void installFilterGroupMaker(FilterKind kind, FilterGroupMaker maker);
// The installed maker of `kind`, empty when none.
FilterGroupMaker filterGroupMaker(FilterKind kind);

} // namespace lv::ui
