#pragma once
// Command outcomes as test failures print them.

#include "session/CommandOutcome.h"

#include <ostream>

namespace lv {

inline void PrintTo(const CommandOutcome& outcome, std::ostream* out)
{
    constexpr const char* kinds[] = {"done", "refused", "nothing to do", "ignored"};
    *out << kinds[static_cast<int>(outcome.kind())];
    if (!outcome.reason().empty()) *out << " (" << outcome.reason() << ")";
}

} // namespace lv
