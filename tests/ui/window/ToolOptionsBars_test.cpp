#include "model/ImageLayer.h"
#include "color/ColorState.h"
#include "session/EditorSession.h"
#include "support/SessionFixtures.h"
#include "text/ShapeState.h"
#include "text/ShapeTool.h"
#include "text/TextDrafts.h"
#include "text/TextState.h"
#include "text/TextStyleEdits.h"
#include "ui/color/ColorPaletteControls.h"
#include "ui/color/ColorPickerSheet.h"
#include "ui/widgets/FloatingPanel.h"
#include "ui/widgets/ScrollingStrip.h"
#include "ui/widgets/SessionColorSwatch.h"
#include "ui/paint/ShapeToolBar.h"
#include "ui/text/TypeToolBar.h"
#include "ui/widgets/ValueRow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
}

// Bars read the session on the next turn of the event loop after its notices.
void settleBars() { QApplication::processEvents(); }

struct ShapeBar : ::testing::Test {
    test::SessionFixture f;
    std::unique_ptr<ShapeToolBar> bar;
    void SetUp() override
    {
        f.open({test::makeLayer()});
        bar = std::make_unique<ShapeToolBar>(f.s());
        bar->show();
        QApplication::setActiveWindow(bar.get());
    }
    ShapeState& shapes() { return shapeState(f.s()); }
};

TEST_F(ShapeBar, AKindClickDropsTheDraggedShapeAndShowsItsOwnGroup)
{
    beginShapeDraft(f.s(), {10, 10});
    QTest::mouseClick(bar->kindButton(int(ShapeKind::ellipse)), Qt::LeftButton);
    EXPECT_EQ(shapes().shapeKind.get(), ShapeKind::ellipse);
    EXPECT_FALSE(shapes().shapeDraft.get()) << "a shape being dragged is dropped, not committed";
    EXPECT_EQ(f.undoNames().size(), 0u);
    struct Case {
        ShapeKind kind;
        bool width, radius;
    };
    for (const Case& c : {Case{ShapeKind::ellipse, false, false}, Case{ShapeKind::line, true, false},
                          Case{ShapeKind::rectangle, false, true}}) {
        shapes().shapeKind.set(c.kind); // however the kind changes (Shift-U on the canvas too)
        settleBars();
        EXPECT_EQ(bar->widthRow()->isVisible(), c.width) << int(c.kind);
        EXPECT_EQ(bar->radiusRow()->isVisible(), c.radius) << int(c.kind);
        EXPECT_TRUE(bar->kindButton(int(c.kind))->isChecked()) << int(c.kind);
    }
}

TEST_F(ShapeBar, TypedSizesAreClampedAndReturnGivesTheKeyboardBack)
{
    shapes().shapeKind.set(ShapeKind::line);
    settleBars();
    struct Case {
        const char* typed;
        double width;
    };
    for (const Case& c : std::vector<Case>{{"0", 1}, {"12000", 5000}, {"12", 12}, {"abc", 12}, {"inf", 12}}) {
        const int64_t focusRequests = f.s().notices.canvasFocusRequest.get();
        typeInto(bar->widthRow()->field(), c.typed);
        EXPECT_EQ(shapes().shapeLineWidth.get(), c.width) << c.typed;
        EXPECT_GT(f.s().notices.canvasFocusRequest.get(), focusRequests) << c.typed;
    }
    shapes().shapeLineWidth.set(250);
    settleBars();
    EXPECT_EQ(bar->widthRow()->slider()->value(), 100) << "the slider ends at 100";
    EXPECT_EQ(bar->widthRow()->field()->text(), "250");

    shapes().shapeKind.set(ShapeKind::rectangle);
    settleBars();
    typeInto(bar->radiusRow()->field(), "0");
    EXPECT_EQ(shapes().shapeCornerRadius.get(), 0);
    shapes().shapeCornerRadius.set(4995);
    settleBars();
    bar->radiusRow()->field()->setFocus();
    QTest::keyClick(bar->radiusRow()->field(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(shapes().shapeCornerRadius.get(), 5000);
}

TEST_F(ShapeBar, WithoutADocumentEveryControlIsDisabled)
{
    f.s().project.document.set(std::nullopt);
    settleBars();
    EXPECT_FALSE(bar->kindButton(0)->isEnabled());
    EXPECT_FALSE(bar->fillSwatch()->isEnabled());
}

struct TypeBar : ::testing::Test {
    test::SessionFixture f;
    std::unique_ptr<TypeToolBar> bar;
    void SetUp() override
    {
        f.open({test::makeLayer()});
        bar = std::make_unique<TypeToolBar>(f.s());
        bar->show();
        QApplication::setActiveWindow(bar.get());
    }
    LayerTextStyle style() { return currentTextStyle(f.s()); }
    void typeText(const std::string& content)
    {
        TextDraft draft = *textState(f.s()).textDraft.get();
        draft.style.content = content;
        textState(f.s()).textDraft.set(draft);
        settleBars();
    }
};

TEST_F(TypeBar, TheLeadingFieldReadsPointDecimalsAndEmptyIsAuto)
{
    EXPECT_EQ(bar->leadingField()->text(), "");
    EXPECT_EQ(bar->leadingField()->placeholderText(), "Auto");
    struct Case {
        const char* typed;
        double leading;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             {"  24 ", 24, "24"}, {"30.6", 30.6, "31"}, {"abc", 0, ""}, {"48", 48, "48"}, {"", 0, ""},
             {"60", 60, "60"}, {"nan", 0, ""}, {"99999", 5000, "5000"}, {"1e999", 0, ""}}) {
        typeInto(bar->leadingField(), c.typed);
        EXPECT_DOUBLE_EQ(style().leading, c.leading) << c.typed;
        EXPECT_EQ(bar->leadingField()->text(), c.shown) << c.typed;
    }
    setTextFontSize(f.s(), 20);
    settleBars();
    bar->leadingField()->setFocus();
    QTest::keyClick(bar->leadingField(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(style().leading, 25) << "automatic leading steps from 1.2 times the size";
}

TEST_F(TypeBar, SizeTrackingAndAlignmentChangeTheDefaultsWithNothingOpen)
{
    typeInto(bar->sizeRow()->field(), "36");
    EXPECT_EQ(style().fontSize, 36);
    typeInto(bar->sizeRow()->field(), "nan");
    EXPECT_EQ(style().fontSize, 36);
    typeInto(bar->trackingRow()->field(), "-500");
    EXPECT_EQ(style().tracking, -100);
    QTest::mouseClick(bar->alignmentButton(2), Qt::LeftButton);
    settleBars();
    EXPECT_EQ(style().alignment, TextAlignment::right);
    EXPECT_TRUE(bar->alignmentButton(2)->isChecked());
    EXPECT_FALSE(bar->alignmentButton(0)->isChecked());
    EXPECT_EQ(textState(f.s()).textDefaults.get().fontSize, 36);
    EXPECT_FALSE(textState(f.s()).textDraft.get());
}

TEST_F(TypeBar, DoneCommitsCancelDropsAndEditTextReopens)
{
    EXPECT_FALSE(bar->editButton()->isEnabled()) << "a pixel layer is no text";
    EXPECT_FALSE(bar->doneButton()->isVisible());

    beginTextDraft(f.s(), {20, 30});
    typeText("Hello");
    ASSERT_TRUE(bar->doneButton()->isVisible());
    EXPECT_FALSE(bar->editButton()->isVisible());
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    settleBars();
    ASSERT_FALSE(textState(f.s()).textDraft.get());
    EXPECT_EQ(f.layerNames().size(), 2u);
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"New Text Layer"});
    ASSERT_TRUE(bar->editButton()->isVisible());
    ASSERT_TRUE(bar->editButton()->isEnabled()) << "the new layer is the active one and editable";

    QTest::mouseClick(bar->editButton(), Qt::LeftButton);
    settleBars();
    ASSERT_TRUE(textState(f.s()).textDraft.get());
    EXPECT_EQ(textState(f.s()).textDraft.get()->style.content, "Hello");
    typeText("Hello there");
    QTest::mouseClick(bar->cancelButton(), Qt::LeftButton);
    settleBars();
    EXPECT_FALSE(textState(f.s()).textDraft.get());
    EXPECT_EQ(f.session->activeLayer()->text->style.content, "Hello");
    EXPECT_EQ(f.undoNames().size(), 1u);
}

TEST_F(TypeBar, TheFontPickerPreviewsWhileOpenAndRevertsWithoutAChoice)
{
    TypeFontPicker* picker = bar->fontPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isFilled(); }, 10000));
    ASSERT_GE(picker->count(), 2) << "the test machine has the DejaVu faces";
    beginTextDraft(f.s(), {20, 30});
    typeText("Hello");
    const LayerTextStyle original = textState(f.s()).textDraft.get()->style;
    EXPECT_EQ(picker->currentText(), QString::fromStdString(original.fontName)) << "a family shows as it is";

    picker->showPopup();
    QTest::keyClick(picker->view(), Qt::Key_Down);
    const std::string previewed = textState(f.s()).textDraft.get()->style.fontName;
    EXPECT_NE(previewed, original.fontName) << "the face under the pointer shows on the text";
    picker->hidePopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(textState(f.s()).textDraft.get()->style, original) << "closed without a choice: reverted";

    picker->showPopup();
    QTest::keyClick(picker->view(), Qt::Key_Down);
    QTest::keyClick(picker->view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    const std::string chosen = picker->currentText().toStdString();
    EXPECT_EQ(textState(f.s()).textDraft.get()->style.fontName, chosen);
    EXPECT_FALSE(textState(f.s()).fontPreviewOriginal);
}

// A name that is no installed face (the default family, a face missing here) is listed and chosen: at its
// sorted place when the list is made, at the end once it is there.
TEST_F(TypeBar, ANameThatIsNoInstalledFaceIsListedAndShown)
{
    TypeFontPicker* picker = bar->fontPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isFilled(); }, 10000));
    const QString family = QString::fromStdString(style().fontName);
    const int at = picker->findText(family, Qt::MatchExactly);
    ASSERT_GE(at, 0) << family.toStdString();
    EXPECT_EQ(picker->currentIndex(), at);
    if (at > 0) {
        EXPECT_LT(picker->itemText(at - 1), family);
    }
    if (at + 1 < picker->count()) {
        EXPECT_GT(picker->itemText(at + 1), family);
    }

    const int listed = picker->count();
    setTextFontName(f.s(), "NoSuchFace-Regular", {});
    settleBars();
    EXPECT_EQ(picker->count(), listed + 1);
    EXPECT_EQ(picker->currentText(), "NoSuchFace-Regular");
    setTextFontName(f.s(), family.toStdString(), {});
    settleBars();
    EXPECT_EQ(picker->count(), listed + 1) << "a name is listed once";
    EXPECT_EQ(picker->currentText(), family);
}

// In a window too narrow for the bar the controls scroll sideways under the edit buttons, and a field that
// takes the keyboard is scrolled into view.
TEST_F(TypeBar, ANarrowBarScrollsItsControlsAndKeepsTheEditButtons)
{
    beginTextDraft(f.s(), {20, 30});
    settleBars();
    bar->resize(bar->sizeHint());
    settleBars();
    ScrollingStrip* strip = bar->controlsStrip();
    EXPECT_GE(strip->viewport()->width(), strip->row()->width()) << "with room nothing scrolls";

    bar->resize(360, bar->height());
    settleBars();
    EXPECT_LT(strip->viewport()->width(), strip->row()->width());
    EXPECT_LE(bar->doneButton()->geometry().right(), bar->width()) << "Done stays in the bar";
    EXPECT_TRUE(bar->doneButton()->isVisible());
    bar->leadingField()->setFocus();
    settleBars();
    const QRect shown = QRect(bar->leadingField()->mapTo(strip->viewport(), QPoint(0, 0)), bar->leadingField()->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(shown)) << "the field with the keyboard is in view";
}

TEST_F(TypeBar, TheColorSwatchColoursTheSelectionLiveAndCancelPutsItBack)
{
    beginTextDraft(f.s(), {20, 30});
    typeText("Hello world");
    TextDraft draft = *textState(f.s()).textDraft.get();
    draft.selection = {6, 5};
    textState(f.s()).textDraft.set(draft);
    settleBars();
    // The tab's palette shows the one picker in its panel, whoever opened it.
    ColorPaletteControls palette(f.session);
    palette.show();
    const auto chooseRed = [&](bool keep) {
        QTest::mouseClick(bar->colorSwatch(), Qt::LeftButton);
        settleBars();
        ColorPickerSheet* sheet = palette.pickerPanel()->sheet();
        EXPECT_TRUE(sheet && palette.pickerPanel()->panel()->isShown()) << "the swatch opens the picker panel";
        if (!sheet) return;
        QLineEdit* hex = sheet->hexField();
        hex->setFocus();
        hex->selectAll();
        QTest::keyClicks(hex, "FF0000");
        QTest::keyClick(hex, Qt::Key_Return);
        settleBars();
        const auto& runs = textState(f.s()).textDraft.get()->style.colorRuns;
        EXPECT_TRUE(runs && runs->size() == 1 && runs->front().location == 6 && runs->front().length == 5 &&
                    runs->front().red == 1 && runs->front().green == 0)
            << "the selection shows the colour while the picker is open";
        QTest::mouseClick(keep ? sheet->okButton() : sheet->cancelButton(), Qt::LeftButton);
        settleBars();
        EXPECT_FALSE(colorState(f.s()).colorPicker.get());
    };
    chooseRed(false);
    EXPECT_FALSE(textState(f.s()).textDraft.get()->style.colorRuns) << "Cancel puts the colour back";
    chooseRed(true);
    const auto& runs = textState(f.s()).textDraft.get()->style.colorRuns;
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->front().red, 1);
    EXPECT_EQ(textState(f.s()).textDraft.get()->style.red, 0) << "the rest stays black";
}

TEST(ToolOptionsBars, EveryControlHasAnAccessibleName)
{
    test::SessionFixture f;
    f.open({test::makeLayer()});
    TypeToolBar type(f.s());
    ShapeToolBar shape(f.s());
    for (QWidget* bar : std::initializer_list<QWidget*>{&type, &shape})
        for (QWidget* control : bar->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                qobject_cast<QComboBox*>(control) || qobject_cast<QSlider*>(control)) {
                EXPECT_FALSE(control->accessibleName().isEmpty())
                    << bar->metaObject()->className() << " " << control->metaObject()->className();
            }
        }
}

} // namespace
} // namespace lv::ui
