// The Select menu's loads of a layer's pixels and a mask's black areas: a
// load that makes a selection is silent, one that finds nothing to load
// beeps, and the mask load says nothing at all without a mask to read.
#include "selection/SelectionTestSupport.h"
#include "session/EditorSession.h"
#include "shell/MainWindow.h"
#include "shell/ProjectWorkspace.h"
#include "support/SessionFixtures.h"

#include <QMenuBar>

#include <gtest/gtest.h>

#include <functional>

namespace lv {
namespace {

ImageLayer layerOfAlpha(const std::string& name, uint8_t alpha)
{
    ImageLayer layer = test::makeLayer(name);
    auto bitmap = gfx::Bitmap::make(10, 10, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) bitmap->row(y)[4 * x + 3] = alpha;
    layer.asset->image = std::move(*bitmap).intoImage();
    layer.transform.size = {10, 10};
    return layer;
}

ImageLayer withMask(ImageLayer layer, uint8_t gray)
{
    auto bitmap = gfx::Bitmap::make(10, 10, gfx::PixelFormat::gray8);
    for (int y = 0; y < 10; ++y) std::fill_n(bitmap->row(y), 10, gray);
    layer.mask = LayerMask{};
    layer.mask->asset = ImportedImage{std::move(*bitmap).intoImage(), nullptr, "Layer Mask", nullptr};
    return layer;
}

struct SelectMenuFixture {
    ManualScheduler clock;
    int beeps = 0;
    std::shared_ptr<ProjectWorkspace> workspace;
    std::unique_ptr<MainWindow> window;

    SelectMenuFixture()
    {
        WorkspaceServices services;
        services.makeSession = [this] {
            return std::make_shared<EditorSession>(
                EditorSession::Options{&clock, std::make_shared<test::RecordingSettingsStore>()});
        };
        services.scheduler = &clock;
        services.beep = [this] { ++beeps; };
        workspace = ProjectWorkspace::create(std::move(services));
        window = std::make_unique<MainWindow>(workspace, [] {});
    }
    EditorSession& session() { return *workspace->selectedTab()->session; }
    QAction* item(const QString& title)
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text().remove(QLatin1Char('&')) == "Select")
                for (QAction* entry : menu->menu()->actions())
                    if (entry->text() == title) return entry;
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }
};

TEST(SelectMenu, LoadsBeepOnlyWhenThereIsNothingToLoad)
{
    const struct Case {
        const char* name;
        QString item;
        ImageLayer layer;
        bool busy;
        bool beeps;
        const char* undoName; // the step the load recorded, none when it made no selection
    } cases[] = {
        {"opaque pixels", "Layer's Pixels", layerOfAlpha("Opaque", 255), false, false, "Load Layer Selection"},
        {"faint pixels only", "Layer's Pixels", layerOfAlpha("Faint", 100), false, true, nullptr},
        {"a folder", "Layer's Pixels", test::makeFolder("Folder"), false, true, nullptr},
        {"pixels while editing is blocked", "Layer's Pixels", layerOfAlpha("Opaque", 255), true, true, nullptr},
        {"a black mask", "Mask's Black Areas", withMask(layerOfAlpha("Masked", 255), 0), false, false,
         "Load Mask Selection"},
        {"a white mask", "Mask's Black Areas", withMask(layerOfAlpha("Masked", 255), 255), false, true, nullptr},
        {"no mask", "Mask's Black Areas", layerOfAlpha("Plain", 255), false, false, nullptr},
        {"a mask while editing is blocked", "Mask's Black Areas", withMask(layerOfAlpha("Masked", 255), 0), true,
         false, nullptr},
    };
    for (const Case& c : cases) {
        SelectMenuFixture f;
        EditorSession& s = f.session();
        s.project.document.set(test::makeDocument({c.layer}));
        s.setActiveLayerID(c.layer.id);
        if (c.busy) s.setIsProjectBusy(true);
        QAction* item = f.item(c.item);
        ASSERT_TRUE(item);
        item->trigger();
        test::settleSelectionJobs();
        s.setIsProjectBusy(false);
        EXPECT_EQ(f.beeps, c.beeps ? 1 : 0) << c.name;
        EXPECT_EQ(s.document()->selection.has_value(), c.undoName != nullptr) << c.name;
        if (c.undoName) {
            EXPECT_EQ(s.project.history.undoActionName(), c.undoName) << c.name;
        }
    }
}

} // namespace
} // namespace lv
