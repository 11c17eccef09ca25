#pragma once
// Draws a region of a GpuImage into a framebuffer. Each node is drawn over
// the region into a pooled framebuffer of the intermediate format (8-bit by
// default, as the processor's stack is, so both paths round alike), its
// inputs first; a node shared by several parents is drawn once per render.
// Programs are built on first use and kept; a failure of any step is an
// error the caller turns into the processor path for that frame.

#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/GpuFramebuffer.h"
#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuProgram.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lv::gpu {

class GpuContext;

class GpuRenderer {
public:
    explicit GpuRenderer(std::shared_ptr<GpuContext> context,
                         TextureFormat intermediate = TextureFormat::rgba8Premultiplied);
    ~GpuRenderer();

    const std::shared_ptr<GpuContext>& context() const { return context_; }

    // Draws the image's pixels of `region` (output pixels) into `target`,
    // whose size must be the region's.
    Expected<void, GpuError> render(const GpuImage& image, const gfx::IntRect& region, GpuFramebuffer& target);
    // The same into a new framebuffer of `format`.
    Expected<GpuFramebuffer, GpuError> render(const GpuImage& image, const gfx::IntRect& region,
                                              TextureFormat format = TextureFormat::rgba8Premultiplied);

    // Replaces an embedded shader's text for this renderer (tests prove the
    // fallback with a source that does not compile). Programs already built
    // from it are dropped.
    void replaceShaderSource(const std::string& name, std::string source);

    // A compute program built from an embedded shader with `defines` put
    // before its text; built on first use and kept, as the node programs are.
    Expected<const GpuProgram*, GpuError> computeProgram(const std::string& name, const std::string& defines);

    // Framebuffers kept for reuse between renders.
    size_t pooledFramebuffers() const { return pool_.size(); }
    void releasePool() { pool_.clear(); }

private:
    struct Slot;
    Expected<const GpuProgram*, GpuError> program(const std::string& vertex, const std::string& fragment);
    Expected<std::shared_ptr<GpuFramebuffer>, GpuError> acquire(int64_t width, int64_t height);
    void giveBack(std::shared_ptr<GpuFramebuffer> framebuffer);
    Expected<std::shared_ptr<GpuFramebuffer>, GpuError> draw(const GpuImage::Node* node, const gfx::IntRect& region,
                                                             std::unordered_map<const GpuImage::Node*, Slot>& slots);
    Expected<void, GpuError> drawNode(const GpuImage::Node* node, const gfx::IntRect& region,
                                      const std::vector<std::shared_ptr<GpuFramebuffer>>& inputs,
                                      GpuFramebuffer& target);
    Expected<void, GpuError> drawNeighbourhood(const GpuImage::Node* node, const gfx::IntRect& region,
                                               GpuFramebuffer& target);
    Expected<unsigned, GpuError> cubeTexture(const std::shared_ptr<const GpuColorCube>& cube);
    Expected<unsigned, GpuError> curveTexture(const std::shared_ptr<const GpuCurveTables>& tables);

    std::shared_ptr<GpuContext> context_;
    TextureFormat intermediate_;
    std::map<std::string, GpuProgram> programs_;
    std::map<std::string, std::string> replaced_;
    std::vector<std::shared_ptr<GpuFramebuffer>> pool_;
    // Lookup textures by the identity of their data; the weak pointer tells
    // when the data (and so the texture) is gone.
    struct LookupTexture {
        std::weak_ptr<const void> data;
        std::shared_ptr<GpuTexture> table; // curves: a 256 × 1 texture
        unsigned cube = 0;                 // cubes: a 3-D texture of our own
    };
    std::unordered_map<const void*, LookupTexture> lookups_;
    void dropStaleLookups();
    unsigned emptyTexture_ = 0;
};

} // namespace lv::gpu
