/*
 * Runs the OpenGL wrappers against a live context: textures are filled by an upload, a compute
 * shader or a draw, then read back and compared with values built on the CPU. Requests that cannot
 * be met must come back as errors with a kind, and the context has to remain usable afterwards.
 * The GpuPath tests need no device; they check the choice between GPU and CPU from plain structs
 * and an environment variable. Tests that use a context take it from the macro on their first
 * line.
 */
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuFramebuffer.h"
#include "platform/gpu/GpuPath.h"
#include "platform/gpu/GpuProgram.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/gpu/ShaderSources.h"

#include "support/GpuTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace lv::gpu {
namespace {

TEST(GpuBase, ComputeProgramWritesEveryPixelOfItsTexture)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    EXPECT_FALSE(context->info().renderer.empty());
    EXPECT_GE(context->info().maxTextureSize, 4096);
    // 13 × 7 is not a whole number of 8 × 8 groups: the edge groups must stop.
    auto texture = GpuTexture::create(context, 13, 7, TextureFormat::rgba32F);
    ASSERT_TRUE(texture) << texture.error().message;
    auto program = GpuProgram::compute(context, "test/fill.comp");
    ASSERT_TRUE(program) << program.error().message;
    ASSERT_TRUE(program->use());
    program->setFloat("level", 0.25f);
    // The uniform and the image are both set before the dispatch, since the shader reads the one
    // and writes the other while it runs.
    texture->bindAsImage(0, false, true);
    // Covering 13 × 7 with 8 × 8 groups takes 2 × 1 of them, or 16 × 8 invocations, so some fall
    // outside the texture.
    ASSERT_TRUE(program->dispatch(13, 7));
    // No expected value is negative, so a pixel the shader or the read missed still shows −1.
    std::vector<float> out(13 * 7 * 4, -1.f);
    ASSERT_TRUE(texture->readBack(out.data(), 13 * 16));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            const float* p = &out[size_t(y * 13 + x) * 4];
            // Each pixel holds its own coordinates, which exposes shifted or swapped axes. Exact
            // comparison works because small whole numbers and 0.25 have exact float values.
            ASSERT_EQ(p[0], float(x));
            ASSERT_EQ(p[1], float(y));
            ASSERT_EQ(p[2], 0.25f);
        }
}

// Each format round-trips a sub-rectangle given with a padded row, and the
// pixels around it keep what the whole upload wrote.
TEST(GpuBase, TexturesRoundTripWholeAndSubRectangles)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    struct Case {
        TextureFormat format;
        int channels;
        bool floats;
    };
    for (const Case& c : {Case{TextureFormat::rgba8Premultiplied, 4, false}, Case{TextureFormat::r8, 1, false},
                          Case{TextureFormat::rgba16F, 4, true}, Case{TextureFormat::rgba32F, 4, true},
                          Case{TextureFormat::r32F, 1, true}}) {
        SCOPED_TRACE(int(c.format));
        const int w = 9, h = 5;
        auto texture = GpuTexture::create(context, w, h, c.format);
        ASSERT_TRUE(texture) << texture.error().message;
        // Client memory holds full 32-bit floats for the float formats, including rgba16F, whose
        // values are narrowed only in the texture.
        const int bpp = clientBytesPerPixel(c.format);
        std::vector<uint8_t> whole(size_t(w * h * bpp));
        auto put = [&](uint8_t* at, int i, int value) {
            if (c.floats) reinterpret_cast<float*>(at)[i] = float(value) / 4.f; // exact in half floats
            else at[i] = uint8_t(value);
        };
        // The background uses 0 to 199 and the patch 201 to 250, so a patch value can never be
        // mistaken for the background it replaces.
        for (int i = 0; i < w * h * c.channels; ++i) put(whole.data(), i, i % 200);
        ASSERT_TRUE(texture->upload(whole.data(), w * bpp));
        const gfx::IntRect rect{2, 1, 4, 3};
        // For rgba8 this is 7 × 4 = 28 bytes a row, of which the rectangle uses 16; code that
        // ignored the row length would shear the patch.
        const int64_t padded = (rect.width + 3) * bpp; // rows longer than the rectangle
        std::vector<uint8_t> patch(size_t(padded * rect.height), 0);
        for (int y = 0; y < rect.height; ++y)
            for (int i = 0; i < rect.width * c.channels; ++i) put(patch.data() + y * padded, i, 201 + (y + i) % 50);
        ASSERT_TRUE(texture->uploadRect(rect, patch.data(), padded));
        std::vector<uint8_t> expected = whole;
        // The same patch is applied on the CPU. Its first row lands at pixel 1 × 9 + 2 = 11 of the
        // whole image.
        for (int y = 0; y < rect.height; ++y)
            std::memcpy(&expected[size_t(((rect.y + y) * w + rect.x) * bpp)], patch.data() + y * padded,
                        size_t(rect.width * bpp));
        std::vector<uint8_t> back(whole.size(), 0xee);
        ASSERT_TRUE(texture->readBack(back.data(), w * bpp));
        EXPECT_EQ(back, expected);
        std::vector<uint8_t> part(size_t(padded * rect.height), 0xee);
        ASSERT_TRUE(texture->readBackRect(rect, part.data(), padded));
        // Only the rectangle's own bytes are compared; the padding at the end of each row is left
        // out.
        for (int y = 0; y < rect.height; ++y)
            EXPECT_EQ(0, std::memcmp(part.data() + y * padded, patch.data() + y * padded, size_t(rect.width * bpp)));
    }
}

TEST(GpuBase, SizesOutsideTheTextureOrTheDeviceAreErrorsNotCrashes)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    const int64_t limit = context->info().maxTextureSize;
    // One pixel past the device's limit, while the memory needed stays tiny, so it is the side
    // length that is refused.
    auto tooWide = GpuTexture::create(context, limit + 1, 1, TextureFormat::r8);
    ASSERT_FALSE(tooWide);
    EXPECT_EQ(tooWide.error().kind, GpuError::Kind::overLimit);
    // Width × height × 16 overflows 64 bits only through the checked product.
    auto huge = GpuTexture::create(context, int64_t(1) << 40, int64_t(1) << 40, TextureFormat::rgba32F);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, GpuError::Kind::overLimit);
    EXPECT_FALSE(GpuTexture::create(context, 0, 4, TextureFormat::r8));

    const int64_t budget = context->info().memoryBudgetBytes;
    // 1000 bytes are left, and 16 × 16 × 4 = 1024 is just too many.
    context->setMemoryBudgetBytes(context->bytesInUse() + 1000);
    auto overBudget = GpuTexture::create(context, 16, 16, TextureFormat::rgba8Premultiplied);
    // The budget is put back before the assertion, because a failing ASSERT returns at once and
    // would leave the context with the small one.
    context->setMemoryBudgetBytes(budget);
    ASSERT_FALSE(overBudget);
    EXPECT_EQ(overBudget.error().kind, GpuError::Kind::overLimit);

    auto texture = GpuTexture::create(context, 8, 8, TextureFormat::rgba8Premultiplied);
    ASSERT_TRUE(texture);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    struct Bad {
        gfx::IntRect rect;
        int64_t rowBytes;
    };
    // In order: past the right edge (6 + 3 > 8), a negative origin, rows of 31 and 30 bytes where
    // 8 pixels need 32, past the bottom, an empty width, and an x so large that x + width
    // overflows 64 bits. The last one means a bounds check may not simply add the two.
    for (const Bad& bad : {Bad{{6, 0, 3, 1}, 32}, Bad{{-1, 0, 2, 2}, 32}, Bad{{0, 0, 8, 8}, 31},
                           Bad{{0, 0, 8, 8}, 30}, Bad{{0, 7, 1, 2}, 32}, Bad{{0, 0, 0, 1}, 32},
                           Bad{{INT64_MAX - 2, 0, 4, 1}, 32}}) {
        EXPECT_FALSE(texture->uploadRect(bad.rect, pixels.data(), bad.rowBytes));
        EXPECT_FALSE(texture->readBackRect(bad.rect, pixels.data(), bad.rowBytes));
    }
}

TEST(GpuBase, ShadersThatFailToCompileAreErrorsWithTheDriversLog)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    // The source is well formed except for a call to a function that is not declared, so it is the
    // driver's compiler that rejects it.
    auto broken = GpuProgram::computeFromSource(
        context, "#version 430 core\nlayout(local_size_x = 1) in;\nvoid main() { undefinedCall(); }\n", "broken");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, GpuError::Kind::compileFailed);
    // The name passed to the builder must appear in the message, so that a log shows which shader
    // failed.
    EXPECT_NE(broken.error().message.find("broken"), std::string::npos);
    auto missing = GpuProgram::compute(context, "no/such.comp");
    ASSERT_FALSE(missing);
    // A source that cannot be found is reported with the same kind as one that does not compile.
    EXPECT_EQ(missing.error().kind, GpuError::Kind::compileFailed);
    // Failed builds must not leave a GL error pending, or a later check would blame an unrelated
    // call.
    EXPECT_TRUE(context->checkErrors("after failed builds"));
}

TEST(GpuBase, FragmentProgramRendersIntoAFramebuffer)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    auto target = GpuFramebuffer::create(context, 6, 4, TextureFormat::rgba8Premultiplied);
    ASSERT_TRUE(target) << target.error().message;
    // Opaque blue appears in neither half of the expected picture, so a pixel the draw missed is
    // visible. It also shows that the draw replaces pixels: blending vec4(0) over blue would leave
    // blue.
    ASSERT_TRUE(target->clear(0, 0, 1, 1));
    const std::string vertex(embeddedShader("common/fullscreen.vert"));
    // Fragment coordinates lie at pixel centres, so x = 2 is tested as 2.5 and is red, while x = 3
    // is tested as 3.5 and is clear.
    const char* fragment = "#version 430 core\nout vec4 colour;\n"
                           "void main() { colour = gl_FragCoord.x < 3.0 ? vec4(1, 0, 0, 1) : vec4(0); }\n";
    auto program = GpuProgram::graphicsFromSource(context, vertex, fragment, "halves");
    ASSERT_TRUE(program) << program.error().message;
    ASSERT_TRUE(program->drawFullscreen(*target));
    std::vector<uint8_t> out(6 * 4 * 4);
    ASSERT_TRUE(target->texture().readBack(out.data(), 6 * 4));
    // The picture varies only along x, so the first row is enough, whichever way up rows are read.
    for (int x = 0; x < 6; ++x) {
        const uint8_t* p = &out[size_t(x) * 4];
        if (x < 3) EXPECT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
        else EXPECT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{0, 0, 0, 0}));
    }
}

TEST(GpuBase, EmbeddedSourcesResolveTheirIncludes)
{
    ASSERT_FALSE(embeddedShader("test/fill.comp").empty());
    auto text = resolveShaderIncludes("// a\n#include \"test/fill.comp\"\n// b\n", "inline");
    ASSERT_TRUE(text) << text.error();
    // The word imageStore is not in the text passed in, so finding it proves the include was
    // expanded; the trailing comment shows that the text after the include survives.
    EXPECT_NE(text->find("imageStore"), std::string::npos);
    EXPECT_NE(text->find("// b"), std::string::npos);
    // An unknown name and a name without quotes are both errors, not lines passed on to the
    // compiler.
    EXPECT_FALSE(resolveShaderIncludes("#include \"missing.glsl\"\n", "inline"));
    EXPECT_FALSE(resolveShaderIncludes("#include missing\n", "inline"));
}

TEST(GpuPath, DecisionFollowsOverrideSettingAndRenderer)
{
    GpuDeviceInfo software;
    software.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    software.softwareRenderer = isSoftwareRendererName(software.renderer);
    GpuDeviceInfo hardware;
    hardware.renderer = "AMD Radeon RX 6600 (radeonsi)";
    hardware.softwareRenderer = isSoftwareRendererName(hardware.renderer);
    EXPECT_TRUE(software.softwareRenderer);
    EXPECT_FALSE(hardware.softwareRenderer);
    struct Case {
        // Empty means the user made no choice, which differs from false, an explicit wish not to
        // use the CPU canvas.
        std::optional<bool> cpuCanvas;
        const GpuDeviceInfo* device;
        GpuPathOverride override;
        bool on;
    };
    const GpuPathOverride none = GpuPathOverride::none, force = GpuPathOverride::force, off = GpuPathOverride::off;
    // The cases fix the precedence. Without a device the answer is off, even when forced. Next
    // comes the override, then the user's setting, and only without either does the renderer
    // decide: hardware on, software off. So false with a software renderer is on, and true with
    // force is on as well.
    for (const Case& c : {Case{{}, &hardware, none, true}, Case{{}, &software, none, false},
                          Case{true, &hardware, none, false}, Case{false, &software, none, true},
                          Case{true, &software, force, true}, Case{{}, nullptr, force, false},
                          Case{false, &hardware, off, false}, Case{{}, nullptr, none, false}}) {
        const auto decision = decideGpuPath(c.cpuCanvas, c.device, c.override);
        EXPECT_EQ(decision.on, c.on) << decision.reason;
        // A reason is expected for every outcome, on as well as off.
        EXPECT_FALSE(decision.reason.empty());
    }
}

// The canvas widget's context is adopted, not owned: letting the adopted
// handle go leaves the context working.
TEST(GpuBase, AdoptedContextIsUsedButNotOwned)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    // Adoption takes whichever context is current, so this one must be made current first.
    ASSERT_TRUE(context->makeCurrent());
    {
        auto adopted = GpuContext::adoptCurrent();
        ASSERT_TRUE(adopted) << adopted.error().message;
        EXPECT_EQ((*adopted)->qtContext(), context->qtContext());
        EXPECT_EQ((*adopted)->info().renderer, context->info().renderer);
        // Declared after the handle, the texture is destroyed before it when the block ends, while
        // the context is still current.
        auto texture = GpuTexture::create(*adopted, 4, 4, TextureFormat::r8);
        ASSERT_TRUE(texture);
    }
    EXPECT_TRUE(context->isCurrent());
    EXPECT_TRUE(GpuTexture::create(context, 4, 4, TextureFormat::r8));
    EXPECT_TRUE(context->checkErrors("after the adopted handle went"));
}

TEST(GpuPath, EnvironmentOverrideIsReadAsGiven)
{
    const char* saved = std::getenv("LV_GPU_PATH");
    // The value is copied, because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string before = saved ? saved : "";
    // A word that is not recognised counts as no override.
    for (const auto& [value, expected] : std::vector<std::pair<const char*, GpuPathOverride>>{
             {"force", GpuPathOverride::force}, {"off", GpuPathOverride::off}, {"yes", GpuPathOverride::none}}) {
        setenv("LV_GPU_PATH", value, 1);
        EXPECT_EQ(gpuPathOverride(), expected) << value;
    }
    // A variable that was not set is removed again rather than left empty, so later tests see the
    // environment as it was.
    if (saved) setenv("LV_GPU_PATH", before.c_str(), 1);
    else unsetenv("LV_GPU_PATH");
}

} // namespace
} // namespace lv::gpu
