#pragma once
// What a command that can refuse did, in one shape for every such command,
// so that no caller has to remember what a true or a false meant for this
// one. The caller answers it with `answer`: nothing more after `done`; the
// reason shown after `refused`; the system beep after `nothingToDo`, when the
// command was started directly and found nothing to act on; and silence
// after `ignored`, when it had no target at all (no document, no layer, an
// edit in the way that the menu already dims the command for) or when the
// state it was started for went away while it worked.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace lv {

class EditorSession;

class [[nodiscard]] CommandOutcome {
public:
    enum class Kind : uint8_t { done, refused, nothingToDo, ignored };

    static CommandOutcome done() { return CommandOutcome(Kind::done, {}); }
    static CommandOutcome refused(std::string reason) { return CommandOutcome(Kind::refused, std::move(reason)); }
    static CommandOutcome nothingToDo() { return CommandOutcome(Kind::nothingToDo, {}); }
    static CommandOutcome ignored() { return CommandOutcome(Kind::ignored, {}); }

    Kind kind() const { return kind_; }
    bool isDone() const { return kind_ == Kind::done; }
    // What a refusal tells the person; empty for every other kind.
    const std::string& reason() const { return reason_; }

    bool operator==(const CommandOutcome&) const = default;

private:
    CommandOutcome(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    std::string reason_;
};

// The one answer to an outcome: a refusal's reason becomes the session's
// message (the window shows it), nothing to do sounds `beep`. Commands that
// are started without a caller to answer them pass no beep.
void answer(EditorSession& session, const CommandOutcome& outcome, const std::function<void()>& beep);

} // namespace lv
