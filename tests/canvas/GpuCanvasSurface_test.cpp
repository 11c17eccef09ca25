// The canvas's OpenGL surface: a frame the graphics processor cannot draw
// (its drawing fails, or leaves a GL error behind) is drawn on the processor
// for that frame only, without a word to the user and with one log line per
// kind of failure; the next frame tries the graphics processor again.
#include "canvas/GpuCanvasSurface.h"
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

} // namespace
} // namespace lv::test
