#pragma once
// What the session knows of the file behind its document: the package it was
// opened from or saved to, absent for an untitled project.

#include "session/EditorSession.h"
#include "session/Tracked.h"

#include <filesystem>
#include <optional>

namespace lv {

struct ProjectFileState {
    Tracked<std::optional<std::filesystem::path>> projectURL;
};

inline ProjectFileState& projectFileState(EditorSession& session) { return session.state<ProjectFileState>(); }
inline const ProjectFileState& projectFileState(const EditorSession& session)
{
    return session.state<ProjectFileState>();
}

} // namespace lv
