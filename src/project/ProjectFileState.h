#pragma once
// What the session knows of the file behind its document: the package it was
// opened from or saved to, absent for an untitled project; and the token that
// tells the project's waiting work whether the session still exists.

#include "session/EditorSession.h"
#include "session/Tracked.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace lv {

struct ProjectFileState {
    Tracked<std::optional<std::filesystem::path>> projectURL;
    // Ends with the session: work that waits (a worker's result) holds it
    // weakly and, when it has expired, stops without touching the session.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
};

inline ProjectFileState& projectFileState(EditorSession& session) { return session.state<ProjectFileState>(); }
inline const ProjectFileState& projectFileState(const EditorSession& session)
{
    return session.state<ProjectFileState>();
}

} // namespace lv
