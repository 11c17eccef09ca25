#include "platform/gfx/InstructionSet.h"

#include <cstdio>
#include <cstdlib>

namespace lv::gfx {

bool processorRuns(InstructionSet set)
{
    switch (set) {
    case InstructionSet::baseline: return true;
#if defined(__x86_64__) && defined(__GNUC__)
    case InstructionSet::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
    case InstructionSet::avx512:
        __builtin_cpu_init();
        return processorRuns(InstructionSet::avx2) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512cd");
#else
    default: return false;
#endif
    }
    return false;
}

std::string_view instructionSetName(InstructionSet set)
{
    switch (set) {
    case InstructionSet::baseline: return "baseline";
    case InstructionSet::avx2: return "avx2";
    case InstructionSet::avx512: return "avx512";
    }
    return "baseline";
}

std::optional<InstructionSet> parseInstructionSet(std::string_view name)
{
    for (InstructionSet set : {InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512})
        if (name == instructionSetName(set)) return set;
    return std::nullopt;
}

InstructionSet kernelInstructionSet()
{
    static const InstructionSet chosen = [] {
        InstructionSet widest = InstructionSet::baseline;
        for (InstructionSet set : {InstructionSet::avx2, InstructionSet::avx512})
            if (processorRuns(set)) widest = set;
        const char* asked = std::getenv("LV_INSTRUCTION_SET");
        if (!asked || !*asked) return widest;
        const auto named = parseInstructionSet(asked);
        if (!named || !processorRuns(*named)) {
            std::fprintf(stderr, "LV_INSTRUCTION_SET=%s: not a set this processor runs; using %s\n", asked,
                         instructionSetName(widest).data());
            return widest;
        }
        return *named;
    }();
    return chosen;
}

} // namespace lv::gfx
