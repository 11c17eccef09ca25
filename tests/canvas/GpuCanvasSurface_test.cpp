// The canvas's OpenGL surface: a frame the graphics processor cannot draw
// (its drawing fails, or leaves a GL error behind) is drawn on the processor
// for that frame only, without a word to the user and with one log line per
// kind of failure; the next frame tries the graphics processor again. A
// context Qt remakes (the widget moved to another window) leaves nothing
// behind: the next frame is on the graphics processor again.
#include "canvas/GpuCanvasSurface.h"
#include "gpucanvas/GpuCanvasRenderer.h"
#include "platform/gpu/GpuFramebuffer.h"

#include "support/GpuTestContext.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <string>

namespace lv::test {
namespace {

int fallbackLines = 0;

void countFallbacks(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QStringLiteral("falling back to the processor"))) ++fallbackLines;
}

TEST(GpuCanvasSurface, AFailedOrFaultyFrameIsDrawnOnTheProcessorAndLoggedOnce)
{
    LV_GPU_CONTEXT_OR_SKIP(probe);
    enum class Next { draws, fails, leavesAGlError } next = Next::draws;
    GpuCanvasSurface::Hooks hooks;
    hooks.drawFrame = [&](GpuCanvasRenderer&, const GpuStackComposer&, const gpu::GpuFramebuffer& target) {
        if (next == Next::fails) return false;
        (void)target.clear(0, 0, 1, 1); // blue
        if (next == Next::leavesAGlError) QOpenGLContext::currentContext()->functions()->glEnable(0x7fff);
        return true;
    };
    hooks.drawOnProcessor = [](QPainter& painter) { painter.fillRect(painter.viewport(), Qt::red); };
    GpuCanvasSurface surface(hooks, nullptr);
    surface.resize(40, 30);

    const auto shown = [&] { return surface.grabFramebuffer().pixelColor(20, 15); };
    ASSERT_EQ(shown(), QColor(Qt::blue)) << "presented on the graphics processor";
    EXPECT_EQ(surface.presentedFrames(), 1);

    const QtMessageHandler previous = qInstallMessageHandler(countFallbacks);
    next = Next::leavesAGlError;
    EXPECT_EQ(shown(), QColor(Qt::red)) << "a GL error gives the frame to the processor";
    EXPECT_EQ(shown(), QColor(Qt::red));
    qInstallMessageHandler(previous);
    EXPECT_LE(fallbackLines, 1) << "logged once, however many frames fail";
    EXPECT_EQ(surface.processorFrames(), 2);

    next = Next::fails;
    EXPECT_EQ(shown(), QColor(Qt::red));
    next = Next::draws;
    EXPECT_EQ(shown(), QColor(Qt::blue)) << "the next frame is the graphics processor's again";
}

int contextGoingLines = 0, adoptedLines = 0, fallbackLinesSinceMove = 0;

void countContextLines(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QStringLiteral("OpenGL context is going"))) ++contextGoingLines;
    if (message.contains(QStringLiteral("canvas on the graphics processor"))) ++adoptedLines;
    if (message.contains(QStringLiteral("falling back to the processor"))) ++fallbackLinesSinceMove;
}

// Moved to another top-level window, the widget gets a new context and the
// old one is destroyed: the cached texture and the reduction program made
// with the old one must go with it (a texture kept would be a dangling name
// in the new context, a context kept a dangling pointer), and the next frame
// must be drawn on the graphics processor again, as the processor draws it.
TEST(GpuCanvasSurface, AContextRemadeForAnotherWindowIsAdoptedAfresh)
{
    LV_GPU_CONTEXT_OR_SKIP(probe);
    constexpr int w = 40, h = 30;
    QImage picture(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.setPixelColor(x, y, QColor(x * 6, y * 8, (x * y) % 256));
    const gfx::ImageRef image = *gfx::Image::copyOf(
        gfx::PixelView{picture.constBits(), uint64_t(w), uint64_t(h), size_t(picture.bytesPerLine()),
                       gfx::PixelFormat::rgba8Premultiplied});

    GpuCanvasSurface::Hooks hooks;
    hooks.drawFrame = [&](GpuCanvasRenderer& renderer, const GpuStackComposer&, const gpu::GpuFramebuffer& target) {
        auto texture = renderer.imageTexture(image);
        if (!texture || !renderer.levelTexture(image, 1)) return false;
        return static_cast<bool>(const_cast<gpu::GpuTexture&>(target.texture()).copyFrom(**texture));
    };
    hooks.drawOnProcessor = [&](QPainter& painter) { painter.drawImage(0, 0, picture); };

    // The windows stay hidden (the offscreen platform cannot show an OpenGL
    // widget); grabbing a frame draws it all the same.
    QWidget first, second;
    auto* surface = new GpuCanvasSurface(hooks, &first);
    surface->setGeometry(0, 0, w, h);

    const QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto shown = [&] { return surface->grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    ASSERT_EQ(shown(), expected) << "drawn on the graphics processor from the start";
    ASSERT_EQ(surface->processorFrames(), 0);
    const int64_t presentedBefore = surface->presentedFrames();

    contextGoingLines = adoptedLines = fallbackLinesSinceMove = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countContextLines);
    surface->setParent(&second);
    // The offscreen platform does not tell the widget its window changed
    // (xcb does, and then the widget has no context left to let go):
    // the event Qt sends on such a move.
    QEvent moved(QEvent::WindowChangeInternal);
    QCoreApplication::sendEvent(surface, &moved);
    const QImage after = shown();
    qInstallMessageHandler(previous);

    EXPECT_EQ(contextGoingLines, 1) << "the old context went, with one line";
    EXPECT_EQ(adoptedLines, 1) << "the new context was adopted once";
    EXPECT_EQ(fallbackLinesSinceMove, 0);
    EXPECT_EQ(after, expected) << "the frame after the move equals the processor's";
    EXPECT_GT(surface->presentedFrames(), presentedBefore);
    EXPECT_EQ(surface->processorFrames(), 0) << "no frame after the move went to the processor";
}

} // namespace
} // namespace lv::test
