/*
 * Turns failure kinds into text and logs them. An error passes through logOnce, which warns using
 * kindName and hands the same error back; its record of logged kinds is shared by the whole
 * process.
 */
#include "platform/gpu/GpuError.h"

#include <QLoggingCategory>

#include <atomic>

namespace lv::gpu {

Q_LOGGING_CATEGORY(lvGpuLog, "lv.gpu")

const char* kindName(GpuError::Kind kind)
{
    switch (kind) {
    case GpuError::Kind::noContext: return "no context";
    case GpuError::Kind::contextLost: return "context lost";
    case GpuError::Kind::compileFailed: return "compile failed";
    case GpuError::Kind::overLimit: return "over limit";
    case GpuError::Kind::badArgument: return "bad argument";
    case GpuError::Kind::incomplete: return "incomplete framebuffer";
    case GpuError::Kind::glError: return "GL error";
    case GpuError::Kind::disabled: return "disabled";
    }
    return "unknown";
}

const GpuError& logOnce(const GpuError& error)
{
    static std::atomic<uint32_t> logged{0};
    // One bit per kind: overLimit has value 3, so bit 8. fetch_or returns the mask from before, so
    // of several threads racing on one kind just one logs.
    const uint32_t bit = 1u << static_cast<uint32_t>(error.kind);
    if ((logged.fetch_or(bit) & bit) == 0)
        qCWarning(lvGpuLog, "graphics-processor path: %s: %s (falling back to the processor)",
                  kindName(error.kind), error.message.c_str());
    return error;
}

} // namespace lv::gpu
