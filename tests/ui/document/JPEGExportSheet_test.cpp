#include "ui/document/JPEGExportSheet.h"
#include "ui/widgets/ValueRow.h"

#include "platform/system/MainThread.h"
#include "platform/system/SerialWorker.h"
#include "support/SessionFixtures.h"
#include "support/TestPictures.h"
#include "ui/document/JPEGPreview.h"

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace lv::ui {
namespace {

// Half opaque red, half transparent: the background colour shows in the file.
ExportRaster testRaster()
{
    test::TestImage pixels = test::TestImage::zeroed(40, 30);
    for (uint64_t y = 0; y < 30; ++y)
        for (uint64_t x = 0; x < 20; ++x) pixels.set(x, y, 255, 0, 0, 255);
    return {*gfx::Image::copyOf(pixels.buffer()), 144};
}

// Runs the main thread until `done` holds or the worker has long finished;
// every wait here ends as soon as its condition does.
template <class Condition>
bool runUntil(Condition done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        drainMainThreadQueue();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Waits until every job posted to the worker so far has run, then hands
// back what they posted to the main thread.
void settleWorker(SerialWorker& worker)
{
    std::promise<void> reached;
    auto barrier = reached.get_future();
    worker.post([&reached] { reached.set_value(); });
    barrier.wait();
    drainMainThreadQueue();
}

struct SheetFixture : ::testing::Test {
    test::SessionFixture session;
    SerialWorker worker{"jpeg test"};
    std::mutex lock;
    std::vector<double> encodedQualities; // in the order the worker ran them
    std::function<Expected<JPEGResult, ExportError>(const gfx::Image&, const JPEGOptions&, double, std::stop_token)>
        encode = [this](const gfx::Image& image, const JPEGOptions& options, double resolution, std::stop_token stop) {
            {
                const std::scoped_lock hold(lock);
                encodedQualities.push_back(options.quality);
            }
            return ImageExporter::makeJPEG(image, options, resolution, stop);
        };
    int finishes = 0;
    std::optional<std::vector<uint8_t>> finished;
    std::unique_ptr<JPEGExportSheet> sheet;

    void open()
    {
        sheet = std::make_unique<JPEGExportSheet>(
            testRaster(), session.session,
            [this](std::optional<std::vector<uint8_t>> data) {
                ++finishes;
                finished = std::move(data);
            },
            nullptr,
            JPEGEncoding{[this](const gfx::Image& i, const JPEGOptions& o, double r, std::stop_token s) {
                             return encode(i, o, r, s);
                         },
                         &worker});
        sheet->show();
    }
    std::vector<double> qualities()
    {
        const std::scoped_lock hold(lock);
        return encodedQualities;
    }
    // The debounce runs out and the encode it starts comes back.
    void encodeNow()
    {
        session.clock.advance(0.2);
        settleWorker(worker);
    }
};

TEST(JPEGExportQuality, StoredValueIsLimitedAndFallsBackTo85Percent)
{
    const std::vector<std::pair<std::optional<std::string>, double>> cases = {
        {std::nullopt, 0.85}, {"0.6", 0.6}, {"1.7", 1.0}, {"-0.2", 0.0}, {"much", 0.85}, {"inf", 0.85}, {"nan", 0.85},
    };
    for (const auto& [stored, expected] : cases) {
        test::RecordingSettingsStore store;
        if (stored) store.values["jpegExportQuality"] = *stored;
        EXPECT_DOUBLE_EQ(storedJPEGQuality(store), expected) << stored.value_or("(none)");
    }
}

TEST_F(SheetFixture, OpensWaitingAndShowsTheEncodedFileForTheLastOfQuickChanges)
{
    session.defaults->values["jpegExportQuality"] = "0.85";
    open();
    EXPECT_DOUBLE_EQ(sheet->options().quality, 0.85);
    EXPECT_EQ(sheet->options().red, 1.0) << "white behind transparency";
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(sheet->statusText(), "Updating preview\u2026");

    // Three steps within the wait: one encode, for the last value.
    sheet->setQuality(0.8);
    session.clock.advance(0.1);
    sheet->setQuality(0.7);
    session.clock.advance(0.1);
    sheet->setQuality(0.6);
    settleWorker(worker);
    EXPECT_TRUE(qualities().empty());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    encodeNow();
    EXPECT_EQ(qualities(), std::vector<double>{0.6});
    ASSERT_TRUE(sheet->isReady());
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(sheet->statusText(),
              QLocale().formattedDataSize(qint64(sheet->result()->data.size()), 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(sheet->result()->preview->width(), 40);
    EXPECT_TRUE(sheet->preview()->hasImage());

    // The background: the file changes with it, after the same wait.
    const auto white = sheet->result()->data;
    sheet->setBackground({0, 0, 1});
    EXPECT_FALSE(sheet->confirmButton()->isEnabled()) << "the shown file is for the old colour";
    encodeNow();
    ASSERT_TRUE(sheet->isReady());
    EXPECT_NE(sheet->result()->data, white);
    const auto pixels = sheet->result()->preview->pixels();
    const uint8_t* right = pixels.data + 15 * pixels.rowBytes + 35 * 4;
    EXPECT_LT(right[0], 30);
    EXPECT_GT(right[2], 220) << "blue behind the transparent half, decoded from the file";
}

TEST_F(SheetFixture, TheQualityRowTakesWholePercentsTypedOrSlid)
{
    open();
    auto* row = sheet->findChild<ValueRow*>("jpegQuality");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->field()->text(), "85");
    QApplication::setActiveWindow(sheet.get());
    row->field()->setFocus();
    row->field()->selectAll();
    QTest::keyClicks(row->field(), "60");
    QTest::keyClick(row->field(), Qt::Key_Tab);
    EXPECT_DOUBLE_EQ(sheet->options().quality, 0.6);
    EXPECT_FALSE(sheet->isFinished()) << "committing the field exports nothing";
    row->slider()->setFocus();
    QTest::keyClick(row->slider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(sheet->options().quality, 1.0);
    sheet->setQuality(0.424);
    EXPECT_EQ(row->field()->text(), "42") << "the row follows a quality set elsewhere";
}

TEST_F(SheetFixture, AnEncodeOvertakenByAChangeIsNeverShown)
{
    open();
    encodeNow();
    ASSERT_TRUE(sheet->isReady());
    const auto shown = sheet->result()->data;

    // This encode is held on the worker until the options have changed
    // again, and it ignores its stop request: only the hand-back can drop it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    encode = [released](const gfx::Image& image, const JPEGOptions& options, double resolution, std::stop_token) {
        released.wait();
        return ImageExporter::makeJPEG(image, options, resolution, {});
    };
    sheet->setQuality(0.3);
    session.clock.advance(0.2);
    sheet->setQuality(0.95);
    release.set_value();
    settleWorker(worker);
    EXPECT_EQ(sheet->result()->data, shown);
    EXPECT_DOUBLE_EQ(sheet->readyOptions()->quality, 0.85);
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    encodeNow();
    ASSERT_TRUE(sheet->isReady());
    EXPECT_DOUBLE_EQ(sheet->readyOptions()->quality, 0.95);
}

TEST_F(SheetFixture, AFailedEncodeShowsItsMessageUntilTheNextChange)
{
    encode = [](const gfx::Image&, const JPEGOptions&, double, std::stop_token) -> Expected<JPEGResult, ExportError> {
        return unexpected(ExportError::of(ExportError::Code::encode));
    };
    open();
    encodeNow();
    EXPECT_EQ(sheet->statusText().toStdString(), ExportError::of(ExportError::Code::encode).message());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_FALSE(sheet->findChild<QWidget*>("encodeSpinner")->isVisibleTo(sheet.get()));
    sheet->setQuality(0.5);
    EXPECT_EQ(sheet->statusText(), "Updating preview\u2026") << "a change clears the error at once";
}

TEST_F(SheetFixture, ExportHandsBackTheShownFileAndStoresTheQuality)
{
    open();
    sheet->confirm();
    EXPECT_EQ(finishes, 0) << "nothing to export before an encode matches";
    sheet->setQuality(0.5);
    encodeNow();
    ASSERT_TRUE(sheet->isReady());
    const auto data = sheet->result()->data;
    sheet->confirm();
    sheet->confirm();
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(finished, data);
    EXPECT_EQ(session.defaults->values["jpegExportQuality"], "0.5");
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SheetFixture, CancelAndEscapeFinishWithNothingAndStoreNothing)
{
    for (const bool escape : {false, true}) {
        finishes = 0;
        finished = std::vector<uint8_t>{1};
        open();
        sheet->setQuality(0.4);
        encodeNow();
        ASSERT_TRUE(sheet->isReady());
        if (escape) sheet->reject();
        else sheet->cancel();
        EXPECT_EQ(finishes, 1);
        EXPECT_FALSE(finished.has_value());
        EXPECT_EQ(session.defaults->values.count("jpegExportQuality"), 0u);
    }
}

TEST_F(SheetFixture, ClosingDuringAnEncodeDropsItsResult)
{
    open();
    session.clock.advance(0.2);
    sheet->cancel();
    sheet.reset();
    settleWorker(worker); // the hand-back finds no dialog and does nothing
    EXPECT_EQ(finishes, 1);
}

TEST(JPEGPreviewZoom, StepsFitAndPercentages)
{
    using namespace jpegZoom;
    const double fitLarge = fitZoom(4000, 3000, 2);
    EXPECT_NEAR(fitLarge, 0.22, 1e-9);
    EXPECT_EQ(percentText(fitLarge), "22%");
    EXPECT_EQ(zoomIn(fitLarge), 0.25);
    EXPECT_EQ(zoomOut(fitLarge), std::nullopt);

    const double fitSmall = fitZoom(100, 80, 2);
    EXPECT_NEAR(fitSmall, 8.25, 1e-9);
    EXPECT_EQ(percentText(fitSmall), "825%");
    EXPECT_EQ(zoomIn(fitSmall), std::nullopt);
    EXPECT_EQ(zoomOut(fitSmall), 8.0);

    EXPECT_EQ(zoomIn(1), 2.0);
    EXPECT_EQ(zoomOut(1), 0.5);
    EXPECT_EQ(zoomIn(8), std::nullopt);
    EXPECT_EQ(zoomOut(0.25), std::nullopt);
    EXPECT_EQ(fitZoom(560, 330, 0.5), 1.0) << "the display scale counts as at least 1";
}

TEST(JPEGPreviewZoom, ZoomingKeepsTheCentredPixelUnlessAnEdgeStopsIt)
{
    using namespace jpegZoom;
    const QSizeF area(560, 330);
    // At 100% the area's centre is on picture pixel (380, 265); at 200% it
    // stays on it.
    const QPointF kept = offsetKeepingCentre({1000, 1000}, {2000, 2000}, area, {100, 100});
    EXPECT_DOUBLE_EQ(kept.x() + 280, 2 * 380.0);
    EXPECT_DOUBLE_EQ(kept.y() + 165, 2 * 265.0);
    // Zooming out at the bottom right corner stops at the content's edge.
    const QPointF edge = offsetKeepingCentre({2000, 2000}, {1000, 1000}, area, {1440, 1670});
    EXPECT_DOUBLE_EQ(edge.x(), 1000 - 560);
    EXPECT_DOUBLE_EQ(edge.y(), 1000 - 330);
    // A picture smaller than the area starts at its edge.
    EXPECT_EQ(centredOffset({300, 200}, area), QPointF(0, 0));
    EXPECT_EQ(centredOffset({1000, 1000}, area), QPointF(220, 335));
}

TEST_F(SheetFixture, ZoomCommandsActOnThePreview)
{
    open();
    encodeNow();
    ASSERT_TRUE(sheet->preview()->hasImage());
    sheet->runZoom(PreviewZoomCommand::actual);
    EXPECT_EQ(sheet->zoom(), 1.0);
    EXPECT_EQ(sheet->preview()->imageRect().size(), QSizeF(40, 30));
    EXPECT_EQ(sheet->preview()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    sheet->runZoom(PreviewZoomCommand::zoomIn);
    EXPECT_EQ(sheet->zoom(), 2.0);
    sheet->runZoom(PreviewZoomCommand::fit);
    EXPECT_EQ(sheet->zoom(), std::nullopt);
    // Fit: 40 × 30 into 560 × 330 is 11 times.
    EXPECT_EQ(sheet->preview()->imageRect().size(), QSizeF(440, 330));
    sheet->preview()->onZoomRequest(1.0); // what a double-click in Fit asks for
    EXPECT_EQ(sheet->zoom(), 1.0);
}

} // namespace
} // namespace lv::ui
