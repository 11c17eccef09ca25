#pragma once
// The OpenGL context a graphics-processor test runs on. Where none can be
// made (no display, no 4.3 driver) the test is skipped, unless
// LV_REQUIRE_GPU=1 (scripts/test sets it, so CI never skips silently), when
// it fails with the reason.

#include "platform/gpu/GpuContext.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace lv::test {

inline bool gpuRequired()
{
    const char* value = std::getenv("LV_REQUIRE_GPU");
    return value && std::string_view(value) == "1";
}

inline std::shared_ptr<gpu::GpuContext>& sharedGpuContextSlot()
{
    static std::shared_ptr<gpu::GpuContext> context;
    return context;
}

// One context per test process, made on first use and let go while the
// application still exists (a context outliving it crashes on exit).
inline std::shared_ptr<gpu::GpuContext> sharedGpuContext(std::string* failure = nullptr)
{
    static std::string reason;
    static bool tried = false;
    auto& context = sharedGpuContextSlot();
    if (!tried) {
        tried = true;
        auto made = gpu::GpuContext::createOffscreen();
        if (made) {
            context = std::move(made).value();
            qAddPostRoutine([] { sharedGpuContextSlot().reset(); });
        } else {
            reason = made.error().message;
        }
    }
    if (failure) *failure = reason;
    if (context) (void)context->makeCurrent();
    return context;
}

} // namespace lv::test

// In a test body: binds `name` to the shared context, or skips/fails.
#define LV_GPU_CONTEXT_OR_SKIP(name)                                                                   \
    std::string lvGpuFailure_;                                                                         \
    auto name = ::lv::test::sharedGpuContext(&lvGpuFailure_);                                          \
    if (!name) {                                                                                       \
        if (::lv::test::gpuRequired()) FAIL() << "no OpenGL 4.3 context: " << lvGpuFailure_;           \
        GTEST_SKIP() << "no OpenGL 4.3 context: " << lvGpuFailure_;                                    \
    }
