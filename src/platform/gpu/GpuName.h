#pragma once
// The name of a GL object with the context that made it — the handle the
// texture and framebuffer wrappers share. Move-only; when it goes, the object
// is deleted on its context (when that can still be made current: a context
// that is gone took its objects with it) and the bytes it counted against
// the context's memory budget are given back.

#include <cstdint>
#include <memory>

namespace lv::gpu {

class GpuContext;

enum class GpuNameKind : uint8_t { texture, framebuffer };

class GpuName {
public:
    GpuName() = default;
    GpuName(std::shared_ptr<GpuContext> context, GpuNameKind kind, unsigned id, int64_t countedBytes = 0);
    // A name another context of the same share group made and deletes:
    // used through `context`, never deleted here.
    static GpuName borrowed(std::shared_ptr<GpuContext> context, GpuNameKind kind, unsigned id);
    GpuName(GpuName&& other) noexcept;
    GpuName& operator=(GpuName&& other) noexcept;
    GpuName(const GpuName&) = delete;
    GpuName& operator=(const GpuName&) = delete;
    ~GpuName();

    unsigned id() const { return id_; }
    const std::shared_ptr<GpuContext>& context() const { return context_; }

private:
    std::shared_ptr<GpuContext> context_;
    unsigned id_ = 0;
    int64_t bytes_ = 0;
    GpuNameKind kind_ = GpuNameKind::texture;
    bool owned_ = true;
};

} // namespace lv::gpu
