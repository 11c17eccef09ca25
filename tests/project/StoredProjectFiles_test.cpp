// The file commands of a tab over the real store and exporter, on disk: a
// project saved and opened again is the same document, an export is the
// flattened picture, and a save over a package another program changed asks.

#include "PackageTestSupport.h"

#include "model/ProjectDocument.h"
#include "platform/codec/ImageCodec.h"
#include "project/ExternalChanges.h"
#include "project/ProjectController.h"
#include "project/ProjectDocument.h"
#include "project/ProjectStore.h"
#include "project/StoredProjectFiles.h"
#include "session/Alerts.h"
#include "support/CoroutineHelpers.h"
#include "support/ProjectFakes.h"
#include "support/SessionFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <deque>

namespace lv {
namespace {

using namespace test;

bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

template <class T>
T finish(QCoro::Task<T> task)
{
    auto started = start(std::move(task));
    EXPECT_TRUE(waitFor([&] { return started.done(); }));
    return started.done() ? started.value() : T{};
}

class Answers final : public AlertPresenter {
public:
    size_t present(const Alert& alert) override
    {
        shown.push_back(alert);
        if (answers.empty()) return alert.buttons.size() > 1 ? 1 : 0;
        const size_t answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<size_t> answers;
    std::vector<Alert> shown;
};

struct StoredFilesFixture {
    ManualScheduler clock;
    std::shared_ptr<EditorSession> session = std::make_shared<EditorSession>(
        EditorSession::Options{&clock, std::make_shared<RecordingSettingsStore>()});
    TemporaryFolder folder;
    std::shared_ptr<ScriptedPresenter> window = std::make_shared<ScriptedPresenter>();
    std::shared_ptr<Answers> alerts = std::make_shared<Answers>();
    std::shared_ptr<ProjectController> controller;

    StoredFilesFixture()
    {
        session->services.alerts = alerts;
        ProjectControllerServices services;
        services.files = std::make_shared<StoredProjectFiles>();
        services.watchesPackages = true;
        controller = std::make_shared<ProjectController>(session, std::move(services));
        controller->setWindow(window);
    }
    EditorSession& s() { return *session; }
    std::vector<std::string> layerNames() const
    {
        std::vector<std::string> names;
        for (const ImageLayer& l : session->document()->layers) names.push_back(l.name);
        return names;
    }
};

TEST(StoredProjectFiles, ASavedProjectOpensAsTheSameDocumentAndExportsItsPicture)
{
    StoredFilesFixture saving;
    const ProjectSnapshot base = baseSnapshot();
    saving.s().project.document.set(restoredDocument(base));
    saving.s().setActiveLayerID(base.manifest.activeLayerID);
    saving.window->saveAnswers.push_back(saving.folder / "Poster"); // the extension is added
    ASSERT_TRUE(finish(saving.controller->save(false)));
    const fs::path package = saving.folder / "Poster.lith";
    EXPECT_TRUE(fs::is_regular_file(package / "manifest.json"));
    EXPECT_FALSE(saving.s().history().hasUnsavedChanges());
    ASSERT_TRUE(saving.controller->externalChanges()->knownDigest()) << "the saved package is what the tab knows";
    EXPECT_TRUE(saving.controller->externalChanges()->watcher());

    StoredFilesFixture opening;
    ASSERT_TRUE(finish(opening.controller->openProject(package)));
    EXPECT_EQ(opening.layerNames(), saving.layerNames());
    EXPECT_EQ(opening.s().activeLayerID(), base.manifest.activeLayerID);
    const CanvasDocument& reopened = *opening.session->document();
    EXPECT_EQ(reopened.resolution, 300);
    const auto a = makeProjectSnapshot(*saving.session->document(), std::nullopt);
    const auto b = makeProjectSnapshot(reopened, std::nullopt);
    EXPECT_EQ(a.manifest.layers, b.manifest.layers);

    const fs::path exported = saving.folder / "Poster.png";
    opening.window->saveAnswers.push_back(exported);
    auto exporting = start(opening.controller->exportPNG());
    ASSERT_TRUE(waitFor([&] { return exporting.done(); }));
    EXPECT_TRUE(opening.window->alerts.empty()) << opening.window->alerts.front().message;
    const auto bytes = readFile(exported);
    ASSERT_FALSE(bytes.empty());
    codec::DecodeOptions options;
    options.limits = {30000, 100'000'000};
    auto decoded = codec::decodeImage(bytes, options);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image->width(), 64);
    EXPECT_EQ(decoded->image->height(), 48);
}

TEST(StoredProjectFiles, SavingOverAChangeOnDiskAsksAndCancelKeepsTheOtherProgramsPackage)
{
    StoredFilesFixture tab;
    const ProjectSnapshot base = baseSnapshot();
    const fs::path package = tab.folder / "Shared.lith";
    ASSERT_TRUE(ProjectStore::write(base, package, std::nullopt));
    ASSERT_TRUE(finish(tab.controller->openProject(package)));
    ASSERT_TRUE(tab.controller->externalChanges()->knownDigest());

    // Another program renames a layer and writes the package anew.
    ProjectSnapshot theirs = base;
    theirs.manifest.layers[background].name = "Theirs";
    ASSERT_TRUE(ProjectStore::write(theirs, package, std::nullopt));
    tab.s().recordChange("Rename", [&] {
        tab.s().updateDocument([](CanvasDocument& d) { d.layers[titleText].name = "Mine"; });
    });

    tab.alerts->answers = {1}; // Cancel
    EXPECT_FALSE(finish(tab.controller->save(false)));
    ASSERT_EQ(tab.alerts->shown.size(), 1u);
    EXPECT_EQ(tab.alerts->shown[0].buttons, (std::vector<std::string>{"Save Anyway", "Cancel"}));
    EXPECT_EQ(ProjectStore::load(package)->manifest.layers[background].name, "Theirs");
    EXPECT_TRUE(tab.s().history().hasUnsavedChanges());

    tab.alerts->answers = {0}; // Save Anyway
    EXPECT_TRUE(finish(tab.controller->save(false)));
    const auto saved = ProjectStore::load(package);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->manifest.layers[background].name, "Background");
    EXPECT_EQ(saved->manifest.layers[titleText].name, "Mine");

    // The tab's own save is no news: the next save asks nothing.
    tab.s().recordChange("Rename", [&] {
        tab.s().updateDocument([](CanvasDocument& d) { d.layers[titleText].name = "Mine again"; });
    });
    EXPECT_TRUE(finish(tab.controller->save(false)));
    EXPECT_EQ(tab.alerts->shown.size(), 2u);
}

} // namespace
} // namespace lv
