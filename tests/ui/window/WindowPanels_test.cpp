// Every panel and sheet the editor window opens, opened the way the window
// opens it: a window that a stacking window manager keeps above the editor
// window (its transient parent), inside the screen's room, with its
// confirming and cancelling buttons in view, opened without a word from Qt
// about its fonts. The suite runs on the offscreen screen (800 x 800); CMake
// runs these again on a 1600 x 1000 screen at scale 1.5.
#include "adjustments/DialogEdits.h"
#include "color/ColorPalette.h"
#include "effects/EffectCommands.h"
#include "filters/FilterCommands.h"
#include "filters/FilterState.h"
#include "import/ImportState.h"
#include "import/PhotoshopHandOff.h"
#include "platform/system/MainThread.h"
#include "selection/ColorRange.h"
#include "selection/SelectionCommands.h"
#include "support/CanvasDocuments.h"
#include "support/SessionFixtures.h"
#include "ui/cameraraw/CameraRawControls.h"
#include "ui/document/DocumentSizeSheets.h"
#include "ui/document/ImportSheets.h"
#include "ui/document/JPEGExportSheet.h"
#include "ui/guides/GridSettingsSheet.h"
#include "ui/widgets/Sheet.h"
#include "ui/widgets/Theme.h"
#include "ui/window/EditorView.h"
#include "ui/window/KeyboardShortcutsSheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace lv::ui {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(LV_FIXTURES_DIR);

void settle()
{
    for (int i = 0; i < 3; ++i) {
        drainMainThreadQueue();
        QApplication::processEvents();
    }
}

// What Qt says about fonts while the panels open (a point size below zero
// asked of a font sized in pixels, ...); the rest goes on as before.
struct FontWarnings {
    static inline QStringList said;
    static inline QtMessageHandler before = nullptr;
    FontWarnings()
    {
        said.clear();
        before = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.startsWith(QLatin1String("QFont"))) said << text;
            else if (before) before(type, context, text);
        });
    }
    ~FontWarnings() { qInstallMessageHandler(before); }
};

// The program's font, sized in pixels as the program sizes it (ui/widgets/Theme.h).
struct ProgramFont {
    QFont before = QApplication::font();
    ProgramFont() { QApplication::setFont(uiFont(12)); }
    ~ProgramFont() { QApplication::setFont(before); }
};

struct WindowPanels : ::testing::Test, test::SessionFixture {
    ProgramFont font;
    FontWarnings fontWarnings;
    QWidget window;
    EditorView* view;

    WindowPanels()
    {
        installCameraRawControls();
        open({test::makePatternLayer(640, 480)});
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        view = new EditorView(session, {}, &window);
        row->addWidget(view);
        window.setGeometry(room());
        window.show();
        settle();
    }
    ~WindowPanels() override
    {
        settle();
        for (QWidget* w : openWindows()) w->hide();
    }

    static QRect room() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The windows open besides the editor's own.
    std::vector<QWidget*> openWindows() const
    {
        std::vector<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &window && w->isVisible() && !(w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup))
                out.push_back(w);
        return out;
    }

    // Opens one panel or sheet and checks the window it brings.
    void check(const std::string& what, const std::function<void()>& open, const std::function<void()>& close)
    {
        SCOPED_TRACE(what);
        const std::vector<QWidget*> before = openWindows();
        open();
        settle();
        std::vector<QWidget*> opened;
        for (QWidget* w : openWindows())
            if (std::find(before.begin(), before.end(), w) == before.end()) opened.push_back(w);
        ASSERT_EQ(opened.size(), 1u) << "one window opens";
        QWidget* panel = opened.front();
        ASSERT_TRUE(panel->windowHandle());
        EXPECT_EQ(panel->windowHandle()->transientParent(), window.windowHandle()) << "kept above the editor window";
        // From top to bottom inside the room (a panel docked on the window's
        // edge follows the window sideways, wherever that lies).
        const QRect frame = panel->frameGeometry();
        EXPECT_TRUE(frame.top() >= room().top() && frame.bottom() <= room().bottom() && frame.width() <= room().width())
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " in a room of " << room().width() << "x" << room().height();
        int buttons = 0;
        for (QPushButton* button : panel->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(panel) || !(button->isDefault() || button->text() == QLatin1String("Cancel")))
                continue;
            ++buttons;
            const QRect inPanel(button->mapTo(panel, QPoint(0, 0)), button->size());
            EXPECT_TRUE(panel->rect().contains(inPanel) && button->visibleRegion() == QRegion(button->rect()))
                << button->text().toStdString() << " out of view";
        }
        EXPECT_GE(buttons, 1) << "no confirming or cancelling button found";
        EXPECT_TRUE(FontWarnings::said.isEmpty()) << FontWarnings::said.join("; ").toStdString();
        FontWarnings::said.clear();
        close();
        settle();
        EXPECT_EQ(openWindows().size(), before.size()) << "closed again";
    }
};

TEST_F(WindowPanels, EveryFloatingPanelStaysAboveTheWindowAndFitsTheScreen)
{
    for (FilterKind kind : allFilterKinds) {
        const std::string name(rawValue(kind));
        // Without its engine here Remove Background says so in an alert instead.
        if (kind == FilterKind::removeBackground) continue;
        if (kind == FilterKind::contentAwareFill) selectAll(s());
        check(name, [&] { EXPECT_TRUE(beginFilter(s(), kind).isDone()) << name; }, [&] { cancelFilterEdit(s()); });
        setSelection(s(), std::nullopt, "Deselect");
    }
    check("Levels", [&] { beginLevels(s()); }, [&] { cancelLevels(s()); });
    check("Hue/Saturation", [&] { beginHueSaturation(s()); }, [&] { cancelHueSaturation(s()); });
    for (LayerEffectKind kind : allLayerEffectKinds)
        check(std::string(rawValue(kind)), [&] { addLayerEffect(s(), kind); }, [&] { closeEffectEditor(s(), false); });
    check("Color picker", [&] { openPaletteColorPicker(s(), false); }, [&] { closeColorPicker(s(), false); });
    selectAll(s());
    check("Expand Selection", [&] { openSelectionAmountSheet(s(), SelectionAmountOperation::expand); },
          [&] { cancelSelectionAmountSheet(s()); });
    check("Color Range", [&] { beginColorRange(s()); }, [&] { cancelColorRange(s()); });
}

TEST_F(WindowPanels, EverySheetStaysAboveTheWindowAndFitsTheScreen)
{
    const auto cancelSheet = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<Sheet*>(w); sheet && sheet->isVisible()) sheet->cancel();
    };
    std::vector<QCoro::Task<>> running;
    const auto run = [&](auto task) {
        running.push_back([](auto t) -> QCoro::Task<> { co_await t; }(std::move(task)));
    };
    CanvasSizeDraft draft;
    draft.originalWidth = 640;
    draft.originalHeight = 480;
    draft.width = 640;
    draft.height = 480;
    check("Canvas Size", [&] { run(runCanvasSizeSheet(&window, session, draft)); }, cancelSheet);
    check("Image Size", [&] { run(runImageSizeSheet(&window, session, ImageSizeForm::of(640, 480, 72))); }, cancelSheet);
    check("Trim", [&] { run(runTrimSheet(&window, session)); }, cancelSheet);
    check("Grid", [&] { run(runGridSettingsSheet(&window, session, {}, [](const GridSettings&) {})); }, cancelSheet);
    check("JPEG Export", [&] {
        run(runJPEGExportSheet(&window, {*gfx::Image::copyOf(test::makePatternImage(64, 48)->pixels()), 72}, session));
    }, cancelSheet);
    check("Keyboard Shortcuts", [&] { run(runKeyboardShortcutsSheet(&window, session)); }, cancelSheet);
    check("Photoshop conversion", [&] {
        openConversionRequest(s(), "poster.psd");
    }, [&] { cancelSheet(); });
    // The sheet's preview develops on the RAW worker: it is let finish before the sheet goes, so that no
    // render is left waiting on the worker when the program ends.
    QPointer<RawDevelopSheet> raw;
    check("RAW develop", [&] {
        raw = new RawDevelopSheet(session, {Uuid::random(), fixtures / "raw/plain.dng", {}}, &window);
        run(presentSheet(&window, raw.data()));
    }, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !raw || !raw->isWorking(); }, 60000)) << "the RAW preview still develops";
        cancelSheet();
    });
}

} // namespace
} // namespace lv::ui
