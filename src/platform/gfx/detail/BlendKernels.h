#pragma once
// Private to the drawing layer: the compiled sets of blend kernels
// (BlendKernels.inl) behind Blend.h, one per instruction set. Tests use it to
// compare the sets.

#ifndef LV_INSIDE_lv_gfx
#error "a private header of lv_gfx: include it from the library's own sources only"
#endif

#include "platform/gfx/Blend.h"

#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define LV_BLEND_HAS_X86_SETS 1
#else
#define LV_BLEND_HAS_X86_SETS 0
#endif

namespace lv::gfx {

struct BlendKernelSet {
    void (*blendFull)(BlendMode, uint8_t*, const uint8_t*, int);
    void (*scaleRow)(uint8_t*, const uint8_t*, int, const uint8_t*, uint8_t);
    void (*copyRow)(uint8_t*, const uint8_t*, int, const uint8_t*, uint8_t);
    const char* name;
};

// The set for this processor: that of kernelInstructionSet() (the widest it
// has unless LV_INSTRUCTION_SET narrows it), unless a test forced another.
const BlendKernelSet& activeBlendKernels();
// Every set this processor can run, the baseline first.
std::vector<const BlendKernelSet*> availableBlendKernels();

// Test hook: makes every blend run with the set of that name ("sse2", "avx2",
// "avx512") so a narrower set can be measured or checked on a wider processor;
// an empty name goes back to the chosen one. False, and nothing changed, when this
// processor cannot run the set. Not for product code.
bool forceBlendKernelsForTesting(std::string_view name);

#define LV_BLEND_DECLARE(ns)                                                                              \
    namespace ns {                                                                                        \
    void blendFull(BlendMode mode, uint8_t* dst, const uint8_t* src, int count);                          \
    void scaleRow(uint8_t* out, const uint8_t* src, int count, const uint8_t* coverage, uint8_t alpha);   \
    void copyRow(uint8_t* dst, const uint8_t* src, int count, const uint8_t* coverage, uint8_t alpha);    \
    }
LV_BLEND_DECLARE(baseline)
#if LV_BLEND_HAS_X86_SETS
LV_BLEND_DECLARE(avx2)
LV_BLEND_DECLARE(avx512)
#endif
#undef LV_BLEND_DECLARE

} // namespace lv::gfx
