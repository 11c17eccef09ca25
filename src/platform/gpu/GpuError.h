#pragma once
// Failures of the graphics-processor layer. Every one is a value the caller
// turns into the processor path for that frame; none is shown to the user.

#include <cstdint>
#include <string>

namespace lv::gpu {

struct GpuError {
    enum class Kind : uint8_t {
        noContext,        // no OpenGL 4.3 core context could be made (no display, old driver)
        contextLost,      // the context stopped working or is not current
        compileFailed,    // a shader did not compile or a program did not link
        overLimit,        // a size over the device's limits or the memory budget
        badArgument,      // a size, rectangle or row length that does not fit the object
        incomplete,       // a framebuffer the driver refuses
        glError,          // glGetError reported something
        disabled,         // the graphics-processor path is off (setting, policy)
    };
    Kind kind = Kind::glError;
    std::string message;
};

const char* kindName(GpuError::Kind kind);

// Logs the error once per kind for the life of the process (later errors of
// a kind already logged stay quiet), and returns it for chaining.
const GpuError& logOnce(const GpuError& error);

inline GpuError gpuError(GpuError::Kind kind, std::string message) { return {kind, std::move(message)}; }

} // namespace lv::gpu
