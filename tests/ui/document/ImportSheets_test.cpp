// The import's sheets answering a real import: the RAW development sheet
// with its live preview, and the Photoshop conversion sheet as the tab's
// view presents it.
#include "ui/document/ImportSheets.h"

#include "import/ImportSupport.h"
#include "import/ImportWorkers.h"
#include "import/RawDevelop.h"
#include "platform/system/SerialWorker.h"
#include "ui/widgets/ValueRow.h"
#include "ui/window/EditorView.h"

#include <QApplication>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace lv::ui {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(LV_FIXTURES_DIR);

bool samePixels(const gfx::ImageRef& a, const gfx::ImageRef& b)
{
    if (!a || !b || a->width() != b->width() || a->height() != b->height()) return false;
    const auto pa = a->pixels(), pb = b->pixels();
    for (uint64_t y = 0; y < pa.height; ++y)
        if (std::memcmp(pa.data + y * pa.rowBytes, pb.data + y * pb.rowBytes, pa.width * 4) != 0) return false;
    return true;
}

gfx::ImageRef developed(const std::filesystem::path& file, RawDevelopSettings settings, double limit, bool full)
{
    RawImporter importer;
    auto image = importer.render(file, settings, limit, full, 100'000'000);
    return image ? *image : gfx::ImageRef();
}

// An import of `files` running in the background of the test.
struct RunningImport {
    test::SessionFixture fixture;
    bool finished = false;

    explicit RunningImport(std::vector<std::filesystem::path> files)
    {
        [](RunningImport* self, std::vector<std::filesystem::path> files) -> QCoro::Task<> {
            co_await importImages(self->fixture.s(), std::move(files), std::nullopt);
            self->finished = true;
        }(this, std::move(files));
    }
    ~RunningImport() { test::runUntil([this] { return finished; }, 10); }
    ImportState& imports() { return importState(fixture.s()); }
};

struct ImportSheets : ::testing::Test {
    ImportSheets() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~ImportSheets() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(ImportSheets, SlidersRenderThePreviewFromTheUnpackedFileAndImportUsesThem)
{
    const auto file = fixtures / "raw/plain.dng";
    RunningImport run({file});
    ASSERT_TRUE(test::runUntil([&] { return run.imports().showsRawDevelop.get(); }));
    auto* sheet = new RawDevelopSheet(run.fixture.session, *run.imports().rawDevelop.get(), nullptr);
    sheet->show();
    EXPECT_TRUE(sheet->isWorking()) << "the spinner shows at once";
    EXPECT_FALSE(sheet->resetButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(sheet->renders() == 1 && !sheet->isWorking(), 5000);
    EXPECT_EQ(RawImporter::shared().cachedPreview(), std::pair(file, 800.0));

    // Two moves in a row make one render, of the last position.
    QSlider* exposure = sheet->row(RawDevelopSheet::Setting::exposure)->slider();
    exposure->setFocus();
    QTest::keyClick(exposure, Qt::Key_End);
    EXPECT_EQ(sheet->settings().exposure, 3.f);
    QTest::keyClick(exposure, Qt::Key_Home);
    EXPECT_EQ(sheet->revision(), 2);
    EXPECT_EQ(sheet->settings().exposure, -3.f);
    EXPECT_TRUE(sheet->resetButton()->isEnabled());
    QTest::qWait(20);
    EXPECT_EQ(sheet->renders(), 1) << "rendered before the slider rested";
    QTRY_VERIFY_WITH_TIMEOUT(sheet->renders() == 2 && !sheet->isWorking(), 5000);
    QTest::qWait(150);
    EXPECT_EQ(sheet->renders(), 2);
    RawDevelopSettings darker = sheet->settings();
    EXPECT_TRUE(samePixels(*sheet->preview(), developed(file, darker, 800, false)));
    EXPECT_EQ(RawImporter::shared().cachedPreview(), std::pair(file, 800.0));

    // Reset restores the as-shot development and renders again.
    QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->settings(), sheet->request().settings);
    EXPECT_FALSE(sheet->resetButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(sheet->renders() == 3, 5000);

    QSlider* boost = sheet->row(RawDevelopSheet::Setting::boost)->slider();
    boost->setFocus();
    QTest::keyClick(boost, Qt::Key_Home);
    const RawDevelopSettings chosen = sheet->settings();
    EXPECT_EQ(chosen.boost, 0.f);
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet->isFinished());
    ASSERT_TRUE(test::runUntil([&] { return run.finished; }));
    const auto& doc = run.fixture.s().document();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(samePixels(doc->layers.back().asset->image, developed(file, chosen, 0, true)));
    bool drained = false;
    rawDevelopmentWorker().post([&] { drained = true; });
    ASSERT_TRUE(test::runUntil([&] { return drained; }));
    EXPECT_FALSE(RawImporter::shared().cachedPreview()) << "the unpacked preview file outlived the sheet";
    delete sheet;
}

TEST_F(ImportSheets, EveryWayOutOfTheRawSheetButImportImportsNothing)
{
    const std::vector<std::pair<const char*, std::function<void(RawDevelopSheet*)>>> ways = {
        {"Escape", [](RawDevelopSheet* s) { QTest::keyClick(s, Qt::Key_Escape); }},
        {"Cancel", [](RawDevelopSheet* s) { QTest::mouseClick(s->cancelButton(), Qt::LeftButton); }},
        {"closed", [](RawDevelopSheet* s) { s->close(); }},
        {"deleted", [](RawDevelopSheet* s) { delete s; }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        RunningImport run({fixtures / "raw/plain.dng"});
        ASSERT_TRUE(test::runUntil([&] { return run.imports().showsRawDevelop.get(); }));
        QPointer<RawDevelopSheet> sheet = new RawDevelopSheet(run.fixture.session, *run.imports().rawDevelop.get(), nullptr);
        sheet->show();
        leave(sheet.data());
        ASSERT_TRUE(test::runUntil([&] { return run.finished; }));
        EXPECT_FALSE(run.fixture.s().document());
        EXPECT_TRUE(run.fixture.undoNames().empty());
        EXPECT_FALSE(run.imports().importError.get());
        delete sheet.data();
    }
}

TEST_F(ImportSheets, TheConversionSheetReadsThenListsTheNotesAndImports)
{
    RunningImport run({fixtures / "psd/agpsd-effects.psd"});
    EditorView view(run.fixture.session, {});
    view.show();
    PSDConversionSheet* sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sheet = view.window()->findChild<PSDConversionSheet*>()) != nullptr, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->request().isReading, 10000);
    const auto& request = run.imports().conversionRequest.get();
    ASSERT_TRUE(request);
    EXPECT_EQ(sheet->request(), *request) << "the open sheet follows its request";
    EXPECT_EQ(sheet->list()->model()->rowCount(), int(request->conversions.size()));
    EXPECT_GE(request->conversions.size(), 1u);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(sheet->confirmButton()->text(), "Import");
    EXPECT_GE(sheet->width(), 520);
    EXPECT_GE(sheet->height(), 360);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::runUntil([&] { return run.finished; }));
    EXPECT_EQ(run.fixture.undoNames(), (std::vector<std::string>{"Import Photoshop File"}));
    QTRY_VERIFY(view.window()->findChild<PSDConversionSheet*>() == nullptr);
}

TEST_F(ImportSheets, TheConversionSheetWhileReadingOnlyCancelsAndListsEveryNote)
{
    test::SessionFixture f;
    openConversionRequest(f.s(), "poster.psd");
    ImportState& imports = importState(f.s());
    auto* sheet = new PSDConversionSheet(f.session, *imports.conversionRequest.get(), nullptr);
    sheet->show();
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet->isFinished()) << "Return while reading";
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    // Two notes on layers of one name are two rows.
    PSDConversionRequest listed = *imports.conversionRequest.get();
    listed.isReading = false;
    listed.conversions = {{Uuid::random(), "Shape", "Drop shadow becomes pixels."},
                          {Uuid::random(), "Shape", "Stroke becomes pixels."}};
    sheet->setRequest(listed);
    EXPECT_EQ(sheet->list()->model()->rowCount(), 2);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    listed.isReading = true;
    listed.conversions.clear();
    sheet->setRequest(listed);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isFinished());
    EXPECT_TRUE(imports.conversionCancelled.get()) << "cancelled while reading";
    EXPECT_FALSE(imports.showsConversionSheet.get());
    delete sheet;
}

} // namespace
} // namespace lv::ui
