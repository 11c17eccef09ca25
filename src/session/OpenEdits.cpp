/*
 * Keeps a list of pointers to edits that add themselves when made and remove themselves when
 * destroyed, so the registry must outlive them. The gates scan this list for open edits whose kind
 * shares a flag with the question, and settle calls the functions of the kinds concerned. An
 * assignment reaches observers through didChange, and only when it opens or closes the edit.
 */
#include "session/OpenEdits.h"

#include "session/EditorSession.h"

#include <algorithm>

namespace lv {

// The kind is held by reference and must outlive the edit.
OpenEditBase::OpenEditBase(EditorSession& session, const EditKind& kind) : registry_(session.edits()), kind_(kind)
{
    registry_.edits_.push_back(this);
}

OpenEditBase::~OpenEditBase() { std::erase(registry_.edits_, this); }

void OpenEditBase::didChange(bool wasOpen)
{
    const bool open = isOpen();
    if (open == wasOpen) return;
    // Runs before the signal, so observers read the gates after whatever the callback has started.
    if (!open && registry_.closed_) registry_.closed_();
    registry_.changed_.emit();
}

bool OpenEdits::anyOpen(Blocks blocks) const
{
    return std::any_of(edits_.begin(), edits_.end(),
                       [&](const OpenEditBase* e) { return overlaps(e->kind().blocks, blocks) && e->isOpen(); });
}

bool OpenEdits::anyOpen(Permits permits) const
{
    return std::any_of(edits_.begin(), edits_.end(),
                       [&](const OpenEditBase* e) { return overlaps(e->kind().permits, permits) && e->isOpen(); });
}

bool OpenEdits::onlyOpenPermitting(Blocks blocks, Permits permits) const
{
    return std::none_of(edits_.begin(), edits_.end(), [&](const OpenEditBase* e) {
        return overlaps(e->kind().blocks, blocks) && !overlaps(e->kind().permits, permits) && e->isOpen();
    });
}

std::vector<std::string_view> OpenEdits::openNames() const
{
    std::vector<std::string_view> names;
    for (const OpenEditBase* e : edits_)
        if (e->isOpen()) names.push_back(e->kind().name);
    return names;
}

bool OpenEdits::settle(EditorSession& session, Settle moment)
{
    // Taken first: settling may make states, and with them new edits.
    std::vector<const EditKind*> kinds;
    for (const OpenEditBase* e : edits_)
        if (overlaps(e->kind().settledAt, moment) && e->kind().settle) kinds.push_back(&e->kind());
    // Stable, so kinds with equal settleOrder settle in the order in which their edits were made.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const EditKind* a, const EditKind* b) { return a->settleOrder < b->settleOrder; });
    for (const EditKind* kind : kinds)
        if (!kind->settle(session)) return false;
    return true;
}

std::optional<LayerTransform> OpenEdits::previewFrame(const EditorSession& session, const Uuid& layerID) const
{
    for (const OpenEditBase* e : edits_) {
        if (!e->kind().previewFrame || !e->isOpen()) continue;
        if (auto frame = e->kind().previewFrame(session, layerID)) return frame;
    }
    return std::nullopt;
}

} // namespace lv
