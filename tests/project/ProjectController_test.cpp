/*
 * Runs ProjectController commands against fakes: a scripted presenter gives the answers to panels
 * and alerts, and an in-memory store records loads and writes. A test builds a ControllerFixture,
 * queues the answers, starts a command as a coroutine and calls settle, which lets it run as far
 * as it can. Answers have to be queued before the settle in which their question comes up.
 * Expectations then read the session, the store's records and the alerts shown. Overlapping
 * commands are tested by holding the store's writes or by starting a second command before the
 * first has settled.
 */
#include "project/ProjectController.h"

#include "project/ProjectDocument.h"
#include "project/ProjectOperation.h"
#include "support/CoroutineHelpers.h"
#include "support/ProjectFakes.h"
#include "support/SessionFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lv {
namespace {

namespace fs = std::filesystem;
using test::settle;
using test::start;

// One recorded call of the importImages service. An empty point means that the controller passed
// none, which is how the drop test tells images that came with a project from images dropped
// alone.
struct Import {
    std::vector<fs::path> files;
    std::optional<gfx::Point> point;
};

// Members are initialized in the order written and destroyed in reverse, so clock has to stay
// ahead of session, whose options take its address. The controller's services capture this, so a
// fixture must stay where it was constructed.
struct ControllerFixture {
    ManualScheduler clock;
    std::shared_ptr<EditorSession> session = std::make_shared<EditorSession>(
        EditorSession::Options{&clock, std::make_shared<test::RecordingSettingsStore>()});
    std::shared_ptr<test::MemoryProjectFiles> files = std::make_shared<test::MemoryProjectFiles>();
    std::shared_ptr<test::ScriptedPresenter> window = std::make_shared<test::ScriptedPresenter>();
    // Paths in the order in which they were noted, newest last, so back() is the project opened or
    // saved most recently.
    std::vector<fs::path> recents;
    int recentReloads = 0;
    std::vector<Import> imports;
    std::shared_ptr<ProjectController> controller;
    fs::path dir;

    ControllerFixture()
    {
        // The random UUID gives each fixture a folder of its own, so tests running at the same
        // time cannot see each other's packages.
        dir = fs::temp_directory_path() / ("lv-controller-" + Uuid::random().toString());
        fs::create_directories(dir);
        ProjectControllerServices services;
        services.files = files;
        services.noteRecentProject = [this](const fs::path& p) { recents.push_back(p); };
        services.reloadRecentProjects = [this] { ++recentReloads; };
        services.importImages = [this](EditorSession&, std::vector<fs::path> f,
                                       std::optional<gfx::Point> p) -> QCoro::Task<> {
            // Records the call and finishes without suspending, so a drop that imports images does
            // not wait here. The order of the entries is therefore the order in which the
            // controller made its calls.
            imports.push_back({std::move(f), p});
            co_return;
        };
        controller = std::make_shared<ProjectController>(session, std::move(services));
        controller->setWindow(window);
    }
    ~ControllerFixture()
    {
        // With an error code a removal that fails is reported there instead of being thrown; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // A package the fake store can read, on disk as an empty folder.
    fs::path package(const std::string& name, std::vector<std::string> layerNames = {"Background"})
    {
        const fs::path path = dir / name;
        fs::create_directories(path);
        std::vector<ImageLayer> layers;
        for (auto& n : layerNames) layers.push_back(test::makeLayer(n));
        // The content is keyed by the full path, so a test has to open the path returned here.
        // Putting the same name in again replaces the earlier content.
        files->packages[path] = ProjectContent{test::makeDocument(std::move(layers)), std::nullopt};
        return path;
    }
    // Sets the document directly, without the controller, so the project has no package yet and is
    // titled Untitled. Resetting the history afterwards makes this state count as having no
    // unsaved changes.
    void openBlank()
    {
        session->project.document.set(test::makeDocument({test::makeLayer("Layer 1")}));
        session->history().reset();
    }
    // Wrapping the update in recordChange is what leaves an undo step and marks the project
    // unsaved. The new layer goes to the end, so the layer names in a written package show which
    // edits its snapshot contained.
    void edit(const std::string& layerName)
    {
        session->recordChange("New Layer", [&] {
            session->updateDocument([&](CanvasDocument& d) { d.layers.push_back(test::makeLayer(layerName)); });
        });
    }
    bool unsaved() { return session->history().hasUnsavedChanges(); }
    const std::optional<fs::path>& url() const { return projectFileState(*session).projectURL.get(); }
    std::vector<std::string> layerNames(const CanvasDocument& doc) const
    {
        std::vector<std::string> names;
        for (const auto& l : doc.layers) names.push_back(l.name);
        return names;
    }
};

// One project goes through four saves: panel cancelled, panel answered, written without a panel,
// and Save As. The presenter keeps its panels, so the expected counts run 1, 2, 2, 3 over the
// test.
TEST(ProjectController, SaveAsksWhereOnlyUntilTheProjectHasAPackage)
{
    ControllerFixture f;
    f.openBlank();
    f.edit("A");

    f.window->saveAnswers.push_back(std::nullopt); // cancelled
    auto cancelled = start(f.controller->save(false));
    settle();
    // The check is fatal because value() is read next, and a coroutine that is still suspended has
    // no result yet.
    ASSERT_TRUE(cancelled.done());
    EXPECT_FALSE(cancelled.value());
    ASSERT_EQ(f.window->savePanels.size(), 1u);
    EXPECT_EQ(f.window->savePanels[0].title, "Save Project");
    EXPECT_EQ(f.window->savePanels[0].proposedName, "Untitled.lith");
    // A cancelled panel has to give the gate back; left busy, the session would refuse the next
    // save.
    EXPECT_FALSE(f.session->busy.isProjectBusy.get());
    EXPECT_TRUE(f.files->writes.empty());

    // A name typed without the extension gets it.
    f.window->saveAnswers.push_back(f.dir / "Poster");
    auto saved = start(f.controller->save(false));
    settle();
    EXPECT_TRUE(saved.value());
    EXPECT_EQ(f.url(), f.dir / "Poster.lith");
    EXPECT_FALSE(f.unsaved());
    // The cancelled attempt does not count: two calls, one written package, generation 1.
    EXPECT_EQ(f.controller->saveGeneration(), 1);
    EXPECT_EQ(f.recents, std::vector<fs::path>{f.dir / "Poster.lith"});

    f.edit("B");
    auto again = start(f.controller->save(false));
    settle();
    EXPECT_TRUE(again.value());
    EXPECT_EQ(f.window->savePanels.size(), 2u) << "a saved project is written without a panel";
    EXPECT_EQ(f.files->writes.size(), 2u);

    // Passing true asks for a place although the project has one, and proposes the present file
    // name instead of Untitled.lith. The answer is a cancel, since the panel itself is what is
    // checked.
    f.window->saveAnswers.push_back(std::nullopt);
    start(f.controller->save(true));
    settle();
    ASSERT_EQ(f.window->savePanels.size(), 3u);
    EXPECT_EQ(f.window->savePanels[2].title, "Save Project As");
    EXPECT_EQ(f.window->savePanels[2].proposedName, "Poster.lith");
}

TEST(ProjectController, TheUnsavedChangesQuestionAnswersWhetherToGoOn)
{
    // One way through the question. The answer is an index into the buttons Save, Cancel, Don’t
    // Save, and expected is whether the caller may go on and drop the document.
    struct Case {
        const char* name;
        size_t answer; // Save, Cancel, Don't Save
        // Relative to the fixture's folder, which does not exist until the row runs. Empty means
        // that the save panel is cancelled; it has a meaning just for rows that answer Save.
        std::optional<fs::path> location;
        bool writeFails;
        bool expected;
        std::vector<std::string> alerts;
    };
    const std::vector<Case> cases = {
        {"Don't Save", 2, std::nullopt, false, true, {"Save changes to Untitled?"}},
        {"Cancel", 1, std::nullopt, false, false, {"Save changes to Untitled?"}},
        {"Save, panel cancelled", 0, std::nullopt, false, false, {"Save changes to Untitled?"}},
        {"Save, written", 0, fs::path("Kept.lith"), false, true, {"Save changes to Untitled?"}},
        {"Save, write failed", 0, fs::path("Kept.lith"), true, false,
         {"Save changes to Untitled?", "Couldn’t save the project"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        f.openBlank();
        f.edit("A");
        // The second answer closes the alert about the failed write. In the other rows that alert
        // does not come up and the answer stays unused.
        f.window->alertAnswers = {c.answer, 0};
        if (c.answer == 0) f.window->saveAnswers.push_back(c.location ? std::optional(f.dir / *c.location) : std::nullopt);
        if (c.writeFails) f.files->writeFailure = "The disk is full.";
        auto answer = start(f.controller->confirmUnsavedChanges());
        settle();
        ASSERT_TRUE(answer.done());
        EXPECT_EQ(answer.value(), c.expected);
        EXPECT_EQ(f.window->alertTitles(), c.alerts);
        if (!f.window->alerts.empty()) {
            EXPECT_EQ(f.window->alerts[0].message, "Your changes will be lost if you don’t save them.");
            EXPECT_EQ(f.window->alerts[0].buttons, (std::vector<std::string>{"Save", "Cancel", "Don’t Save"}));
        }
        if (c.writeFails) {
            EXPECT_EQ(f.window->alerts[1].message, "The disk is full.");
        }
    }

    // Without unsaved changes the answer is true at once and no alert is shown.
    ControllerFixture clean;
    clean.openBlank();
    auto noQuestion = start(clean.controller->confirmUnsavedChanges());
    settle();
    EXPECT_TRUE(noQuestion.value());
    EXPECT_TRUE(clean.window->alerts.empty());
}

TEST(ProjectController, TwoQuickSavesWriteOneAfterTheOther)
{
    ControllerFixture f;
    f.openBlank();
    // This first save gives the project its package, so that the two saves under test go straight
    // to writing and no panel comes between them.
    f.window->saveAnswers.push_back(f.dir / "Doc.lith");
    start(f.controller->save(false));
    settle();
    ASSERT_EQ(f.files->writes.size(), 1u);

    f.files->holdWrites = true;
    f.files->releaseWrite(); // the first save above counted as written
    f.edit("A");
    auto first = start(f.controller->save(false));
    settle();
    EXPECT_EQ(f.files->writesStarted, 2);
    EXPECT_FALSE(f.session->busy.isProjectBusy.get()) << "the user works on while the package is written";

    f.edit("B");
    auto second = start(f.controller->save(false));
    settle();
    EXPECT_EQ(f.files->writesStarted, 2) << "the second save waits for the running write";

    // One release lets one write finish. The first save completes and the waiting one starts,
    // which takes writesStarted from 2 to 3.
    f.files->releaseWrite();
    settle();
    EXPECT_TRUE(first.value());
    EXPECT_EQ(f.files->writesStarted, 3) << "then it takes its snapshot and writes";
    // The write that just finished held A but not B, so the project must still count as changed
    // until the second write is through.
    EXPECT_TRUE(f.unsaved());
    f.files->releaseWrite();
    settle();
    EXPECT_TRUE(second.value());
    ASSERT_EQ(f.files->writes.size(), 3u);
    // Entry 0 is the save that created the package. Entry 1 lacks B although B was added while it
    // was being written; entry 2 has it, because the second save took its snapshot after its wait.
    EXPECT_EQ(f.layerNames(f.files->writes[1].second.document), (std::vector<std::string>{"Layer 1", "A"}));
    EXPECT_EQ(f.layerNames(f.files->writes[2].second.document), (std::vector<std::string>{"Layer 1", "A", "B"}));
    EXPECT_FALSE(f.unsaved());
}

// The snapshot belongs to the moment the write starts. Marking the history as saved when the write
// ends must not cover edits made in between, or closing the project would lose B without a
// question.
TEST(ProjectController, AnEditDuringAWriteStaysUnsaved)
{
    ControllerFixture f;
    f.openBlank();
    f.edit("A");
    f.files->holdWrites = true;
    f.window->saveAnswers.push_back(f.dir / "Doc.lith");
    auto saved = start(f.controller->save(false));
    settle();
    ASSERT_EQ(f.files->writesStarted, 1);
    f.edit("B");
    // The question asked meanwhile waits for the write before it looks.
    f.window->alertAnswers.push_back(1);
    auto question = start(f.controller->confirmUnsavedChanges());
    settle();
    EXPECT_FALSE(question.done());
    f.files->releaseWrite();
    settle();
    EXPECT_TRUE(saved.value());
    EXPECT_TRUE(f.unsaved()) << "B came after the snapshot that was written";
    EXPECT_FALSE(question.value());
    // The title says Doc.lith and not Untitled, which shows that the question was worded after the
    // save had given the project its file.
    EXPECT_EQ(f.window->alertTitles(), std::vector<std::string>{"Save changes to Doc.lith?"});
}

TEST(ProjectController, OpenReadsThePackageBeforeItAsks)
{
    ControllerFixture f;
    f.openBlank();
    f.edit("A");
    // A copy by value, to compare with the session's document after the cancelled open further
    // down.
    const CanvasDocument before = *f.session->document();

    // Damaged: reported without a question; the tab keeps its document.
    const fs::path damaged = f.package("Damaged.lith");
    f.files->damaged[damaged] = "This is not a valid Lithovanta project, or its metadata is damaged.";
    // A single answer, index 0, closes the error alert. A question about unsaved changes would
    // show up as an additional title.
    f.window->alertAnswers = {0};
    auto opened = start(f.controller->openProject(damaged));
    settle();
    EXPECT_FALSE(opened.value());
    EXPECT_EQ(f.window->alertTitles(), std::vector<std::string>{"Couldn’t open the project"});
    EXPECT_EQ(f.window->alerts[0].message, f.files->damaged[damaged]);

    // Gone from the disk: the recent list is refreshed and the error shown.
    f.window->alerts.clear();
    f.window->alertAnswers = {0};
    // Compared as a difference, so the check does not depend on how often the earlier steps
    // reloaded the list.
    const int reloads = f.recentReloads;
    start(f.controller->openProject(f.dir / "Gone.lith"));
    settle();
    EXPECT_EQ(f.recentReloads, reloads + 1);
    EXPECT_EQ(f.window->alertTitles(), std::vector<std::string>{"Couldn’t open the project"});

    // The question cancelled: document, history and file stay.
    f.window->alerts.clear();
    const fs::path good = f.package("Good.lith", {"One", "Two"});
    f.window->alertAnswers = {1};
    start(f.controller->openProject(good));
    settle();
    EXPECT_EQ(*f.session->document(), before);
    EXPECT_TRUE(f.unsaved());
    EXPECT_FALSE(f.url());
    // The open that follows needs the gate free, so a cancelled question has to release it.
    EXPECT_FALSE(f.session->busy.isProjectBusy.get());

    // Don't Save: the package replaces the document, the history starts clean.
    f.window->alertAnswers = {2};
    auto replaced = start(f.controller->openProject(good));
    settle();
    EXPECT_TRUE(replaced.value());
    EXPECT_EQ(f.layerNames(*f.session->document()), (std::vector<std::string>{"One", "Two"}));
    EXPECT_FALSE(f.unsaved());
    EXPECT_TRUE(f.session->history().past().empty());
    EXPECT_EQ(f.url(), good);
    // The title is the file name without its extension: Good.lith gives Good.
    EXPECT_EQ(projectTitle(*f.session), "Good");
    EXPECT_EQ(f.recents.back(), good);
}

TEST(ProjectController, OpeningItsOwnPackageAfterSavingReadsItAgain)
{
    ControllerFixture f;
    const fs::path path = f.package("Own.lith", {"One"});
    start(f.controller->openProject(path));
    settle();
    f.edit("Added");
    f.window->alertAnswers = {0}; // Save
    auto opened = start(f.controller->openProject(path));
    settle();
    EXPECT_TRUE(opened.value());
    // One load from the first open, one before the question, and one after Save has rewritten the
    // package. Using the second load's content would put back the document without "Added".
    EXPECT_EQ(f.files->loads.size(), 3u);
    EXPECT_EQ(f.layerNames(*f.session->document()), (std::vector<std::string>{"One", "Added"}));
    EXPECT_FALSE(f.unsaved());
}

TEST(ProjectController, DropsAreHandledOneAfterAnother)
{
    ControllerFixture f;
    const fs::path one = f.package("One.lith");
    // The upper-case extension counts as a project too: together with One.lith it makes two
    // projects, and in the next drop it is the one that opens.
    const fs::path two = f.package("Two.LITH");
    const gfx::Point point{10, 20};

    // Two projects: neither opens and nothing of the drop is imported.
    f.window->alertAnswers = {0};
    auto both = start(f.controller->receive({one, f.dir / "a.png", two}, point));
    settle();
    ASSERT_TRUE(both.done());
    EXPECT_EQ(f.window->alertTitles(), std::vector<std::string>{openOneProjectTitle});
    EXPECT_EQ(f.window->alerts[0].message, "Only one project can be opened per drop.");
    EXPECT_FALSE(f.session->document());
    EXPECT_TRUE(f.imports.empty());

    // One project and images: the project opens, the images follow without a point.
    auto mixed = start(f.controller->receive({f.dir / "a.png", two, f.dir / "b.png"}, point));
    // Images alone right behind it: handled after it, at their point.
    auto images = start(f.controller->receive({f.dir / "c.png"}, point));
    // Both drops are started before anything settles. The first import being the one with a.png
    // and b.png shows that the second drop waited for the first to finish.
    settle();
    EXPECT_TRUE(mixed.done());
    EXPECT_TRUE(images.done());
    EXPECT_EQ(f.url(), two);
    ASSERT_EQ(f.imports.size(), 2u);
    // The project is taken out of the list and the remaining files keep the order they were
    // dropped in.
    EXPECT_EQ(f.imports[0].files, (std::vector<fs::path>{f.dir / "a.png", f.dir / "b.png"}));
    EXPECT_FALSE(f.imports[0].point);
    EXPECT_EQ(f.imports[1].files, std::vector<fs::path>{f.dir / "c.png"});
    ASSERT_TRUE(f.imports[1].point);
    EXPECT_EQ(f.imports[1].point->x, 10);
}

TEST(ProjectController, ACommandRefusedByTheGateDoesNothing)
{
    ControllerFixture f;
    f.openBlank();
    f.edit("A");
    // Takes the gate as another command would, so that export and save meet a busy session. Both
    // finish at once instead of waiting, and save reports false.
    ASSERT_TRUE(beginProjectOperation(*f.session));
    EXPECT_FALSE(f.controller->canRunProjectCommand());
    auto exported = start(f.controller->exportPNG());
    auto saved = start(f.controller->save(false));
    settle();
    EXPECT_TRUE(exported.done());
    EXPECT_FALSE(saved.value());
    EXPECT_TRUE(f.window->savePanels.empty());
    EXPECT_TRUE(f.window->alerts.empty());
    EXPECT_TRUE(f.session->busy.isProjectBusy.get()) << "the first command keeps its gate";
    // Whoever took the gate gives it back; after that the same export command gets as far as its
    // panel.
    endProjectOperation(*f.session);

    f.window->saveAnswers.push_back(std::nullopt);
    start(f.controller->exportPNG());
    settle();
    ASSERT_EQ(f.window->savePanels.size(), 1u);
    EXPECT_EQ(f.window->savePanels[0].proposedName, "Untitled.png");
    EXPECT_FALSE(f.session->busy.isProjectBusy.get());
}

// Each canvas command's sheet: a confirmed answer is one undo step, a
// cancelled one none; either way the tab is free again afterwards.
TEST(ProjectController, ACanvasCommandsSheetMakesOneUndoStepOrNone)
{
    struct Case {
        const char* name;
        std::function<void(test::ScriptedPresenter&, bool answer)> script;
        std::function<QCoro::Task<>(ProjectController&)> run;
        const char* undoName;
        // Undo steps expected after a confirmed sheet. It is 0 for a command that accepts its
        // answer but then finds nothing it may do.
        size_t confirmedSteps = 1;
    };
    const Case cases[] = {
        {"Canvas Size",
         [](test::ScriptedPresenter& w, bool answer) {
             w.canvasSizeAnswer = answer ? std::optional(CanvasSizeOptions{20, 10, 0, std::nullopt, std::nullopt})
                                         : std::nullopt;
         },
         [](ProjectController& c) { return c.canvasSize(); }, "Canvas Size"},
        {"Image Size",
         [](test::ScriptedPresenter& w, bool answer) {
             w.imageSizeAnswer = answer ? std::optional(ImageSizeOptions{4, 2, 72, LayerSampling::high}) : std::nullopt;
         },
         [](ProjectController& c) { return c.imageSize(); }, "Image Size"},
        {"Trim", [](test::ScriptedPresenter& w, bool answer) {
             w.trimAnswer = answer ? std::optional(TrimOptions{}) : std::nullopt;
         },
         // The fixture's layers hold no pixels: nothing would remain, so the trim is refused.
         [](ProjectController& c) { return c.trim(); }, "Trim", 0},
    };
    for (const Case& c : cases) {
        for (const bool answer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (answer ? " confirmed" : " cancelled"));
            ControllerFixture f;
            f.openBlank();
            c.script(*f.window, answer);
            auto running = start(c.run(*f.controller));
            QElapsedTimer timer; // the resizing runs on a worker
            timer.start();
            // Settling once does not wait for the worker thread, so events are processed until the
            // coroutine is done. The limit of 10 seconds turns a command that hangs into a failed
            // assertion below.
            while (!running.done() && timer.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::msleep(1);
            }
            settle();
            ASSERT_TRUE(running.done());
            EXPECT_FALSE(f.session->busy.isProjectBusy.get());
            EXPECT_EQ(f.session->history().past().size(), answer ? c.confirmedSteps : 0u);
            // The name can be compared just when there is a step; the confirmed trim leaves none.
            if (answer && !f.session->history().past().empty()) {
                EXPECT_EQ(f.session->history().undoActionName(), c.undoName);
            }
        }
    }
}

} // namespace
} // namespace lv
