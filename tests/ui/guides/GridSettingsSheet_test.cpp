#include "ui/guides/GridSettingsSheet.h"

#include "color/ColorPalette.h"
#include "color/ColorState.h"
#include "support/SessionFixtures.h"
#include "ui/widgets/DialogColorSwatch.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

using Preset = GridAppearance::Preset;
using Style = GridAppearance::Style;

struct GridFixture : ::testing::Test {
    GridFixture() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~GridFixture() override { QLocale::setDefault(QLocale::c()); }

    test::SessionFixture session;
    std::vector<GridSettings> previews;
    int finishes = 0;
    std::optional<GridSettings> finished;
    std::unique_ptr<GridSettingsSheet> sheet;

    void open(GridSettings initial = {})
    {
        sheet = std::make_unique<GridSettingsSheet>(
            session.session, initial, [this](const GridSettings& s) { previews.push_back(s); },
            [this](std::optional<GridSettings> s) {
                ++finishes;
                finished = s;
            });
        sheet->show();
    }
};

TEST_F(GridFixture, EntriesExplainTheirSubdivisionOrTheLimits)
{
    const QString limits = "Use gridlines every 2\u20134,096 pixels and 1\u201364 subdivisions, no more than the "
                           "pixels between gridlines.";
    struct Case {
        int64_t spacing, subdivisions;
        QString text;
    };
    const std::vector<Case> cases = {
        {64, 8, "A subdivision every 8 pixels."},     {64, 3, "A subdivision every 21.33 pixels."},
        {10, 4, "A subdivision every 2.5 pixels."},   {8, 8, "A subdivision every 1 pixels."},
        {4, 8, limits},                               {5000, 8, limits},
        {1, 1, limits},                               {64, 0, limits},
        {4096, 65, limits},
    };
    open();
    for (const Case& c : cases) {
        sheet->setSpacing(c.spacing);
        sheet->setSubdivisions(c.subdivisions);
        EXPECT_EQ(sheet->explanation(), c.text) << c.spacing << " / " << c.subdivisions;
        EXPECT_EQ(sheet->confirmButton()->isEnabled(), !c.text.startsWith("Use"));
    }
}

TEST_F(GridFixture, OutOfRangeEntriesKeepTheLastGridWhileTheLookStillPreviews)
{
    open();
    EXPECT_TRUE(previews.empty()) << "nothing is previewed on opening";
    sheet->setSpacing(100);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews.back().grid, (LayoutGrid{100, 8}));

    QTest::keyClicks(sheet->spacingField(), "0"); // 1000, as typed
    EXPECT_EQ(sheet->spacing(), 1000);
    sheet->spacingField()->setText("5,000");
    Q_EMIT sheet->spacingField()->textEdited("5,000");
    EXPECT_EQ(sheet->spacing(), 5000);
    EXPECT_EQ(previews.size(), 2u) << "5000 is out of range: no preview";
    EXPECT_EQ(previews.back().grid.spacing, 1000);

    sheet->setStyle(Style::dots);
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews.back().grid, (LayoutGrid{4096, 8})) << "a change of look shows on the grid in range";
    EXPECT_EQ(previews.back().appearance.style, Style::dots);
}

TEST_F(GridFixture, OpacityFieldAndArrowsStayWithinOneToHundred)
{
    open();
    QApplication::setActiveWindow(sheet.get());
    QLineEdit* field = sheet->opacityField();
    field->setFocus();
    for (const auto& [typed, stored] : std::vector<std::pair<QString, int64_t>>{{"0", 1}, {"250", 100}, {"37", 37}}) {
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Tab);
        field->setFocus();
        EXPECT_EQ(sheet->appearance().opacity, stored) << typed.toStdString();
        EXPECT_EQ(field->text(), QString::number(stored));
    }
    sheet->setOpacity(100);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(sheet->appearance().opacity, 100);
    QTest::keyClick(field, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(sheet->appearance().opacity, 90);
}

TEST_F(GridFixture, APickedColourTurnsToCustomAndACancelledPickerBackToThePreset)
{
    GridSettings initial;
    initial.appearance.preset = Preset::lightBlue;
    open(initial);
    DialogColorSwatch* swatch = sheet->swatch();
    swatch->openPicker();
    ASSERT_TRUE(colorState(session.s()).colorPicker.get());
    ASSERT_NE(swatch->pickerState(), nullptr);
    swatch->pickerState()->hsb.modify([](PickerHSB& hsb) { hsb.setFromRGB(10 / 255.0, 200 / 255.0, 30 / 255.0); });
    EXPECT_EQ(sheet->appearance().preset, Preset::custom);
    EXPECT_EQ(sheet->presetMenu()->currentText(), "Custom");
    EXPECT_EQ(sheet->appearance().customColor, (PaletteColor{10 / 255.0, 200 / 255.0, 30 / 255.0}))
        << "picked colours are whole steps of 1/255";
    EXPECT_EQ(previews.back().appearance.preset, Preset::custom);

    closeColorPicker(session.s(), false);
    EXPECT_FALSE(colorState(session.s()).colorPicker.get());
    EXPECT_EQ(sheet->appearance().preset, Preset::lightBlue);
    EXPECT_EQ(sheet->presetMenu()->currentText(), "Light Blue");

    // The custom colour survives Restore Defaults and shows again with "Custom".
    sheet->chooseColor({0.5, 0.25, 0.75});
    sheet->restoreDefaults();
    EXPECT_EQ(sheet->appearance(), (GridAppearance{.customColor = {0.5, 0.25, 0.75}}));
    EXPECT_EQ(sheet->spacing(), 64);
    EXPECT_EQ(sheet->subdivisions(), 8);
    sheet->presetMenu()->setCurrentIndex(9);
    Q_EMIT sheet->presetMenu()->activated(9);
    EXPECT_EQ(sheet->appearance().lineColor(), (PaletteColor{0.5, 0.25, 0.75}));
}

TEST_F(GridFixture, OkFinishesWithTheEntriesAndCancelWithNothing)
{
    open();
    sheet->setSpacing(5000);
    sheet->confirm();
    EXPECT_EQ(finishes, 0) << "OK does nothing while the entries are out of range";
    sheet->setSpacing(32);
    sheet->setSubdivisions(4);
    sheet->setOpacity(70);
    sheet->confirm();
    EXPECT_EQ(finishes, 1);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->grid, (LayoutGrid{32, 4}));
    EXPECT_EQ(finished->appearance.opacity, 70);

    for (const bool escape : {false, true}) {
        finishes = 0;
        open();
        sheet->setSpacing(16);
        if (escape) sheet->reject();
        else sheet->cancel();
        EXPECT_EQ(finishes, 1);
        EXPECT_FALSE(finished);
    }
}

TEST_F(GridFixture, FinishingClosesAnOpenPickerKeepingItsColour)
{
    open();
    sheet->swatch()->openPicker();
    ASSERT_NE(sheet->swatch()->pickerState(), nullptr);
    sheet->swatch()->pickerState()->hsb.modify([](PickerHSB& hsb) { hsb.setFromRGB(1, 0, 0); });
    sheet->confirm();
    EXPECT_FALSE(colorState(session.s()).colorPicker.get());
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->appearance.preset, Preset::custom);
    EXPECT_EQ(finished->appearance.customColor, (PaletteColor{1, 0, 0}));
}

} // namespace
} // namespace lv::ui
