#include "shell/WindowMenus.h"

namespace lv {

QCoro::Task<> answerWhenDone(EditorSession& session, QCoro::Task<CommandOutcome> command, std::function<void()> beep)
{
    const CommandOutcome outcome = co_await command;
    answer(session, outcome, beep);
}

} // namespace lv
