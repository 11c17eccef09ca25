#include "shell/StateReport.h"

#include "canvas/CanvasFrameSources.h"
#include "canvas/CanvasRulers.h"
#include "canvas/CanvasView.h"
#include "canvas/GpuCanvasSurface.h"
#include "filters/FilterEdit.h"
#include "filters/FilterState.h"
#include "gpukernels/GpuWarp.h"
#include "model/LayerBlendMode.h"
#include "model/LayerShape.h"
#include "session/EditorSession.h"
#include "shell/MainWindow.h"
#include "shell/ProjectTabStrip.h"
#include "shell/ProjectWorkspace.h"
#include "text/TextState.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"
#include "ui/adjustments/AdjustmentPanels.h"
#include "ui/adjustments/CurvesControls.h"
#include "ui/cameraraw/CameraRawControls.h"
#include "ui/color/ColorPaletteControls.h"
#include "ui/effects/EffectsSheet.h"
#include "ui/filters/FilterPanel.h"
#include "ui/layers/BlendModePicker.h"
#include "ui/layers/LayerAppearanceControls.h"
#include "ui/layers/LayerListModel.h"
#include "ui/layers/LayerListView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/text/TypeToolBar.h"
#include "ui/widgets/FloatingPanel.h"
#include "ui/widgets/ScrollingStrip.h"
#include "ui/widgets/Sheet.h"
#include "ui/widgets/ValueRow.h"
#include "ui/window/EditorView.h"
#include "ui/window/OptionsBar.h"
#include "ui/window/StatusBar.h"
#include "ui/window/ToolPalette.h"
#include "viewport/ViewportState.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>
#include <string_view>

namespace lv {

namespace {

// ---- Pieces every part of the report uses ----

QString rawText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Where a widget lies on the screen.
QJsonObject screenRegion(QWidget* widget)
{
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return QJsonObject{{"x", topLeft.x()}, {"y", topLeft.y()}, {"width", widget->width()}, {"height", widget->height()}};
}

// The visible controls below a panel or sheet by accessible name (the first of a name), with a
// field's or list's text and a button's check; `inputsOnly` keeps buttons, lists and fields.
QJsonObject namedControls(QWidget* root, bool inputsOnly)
{
    QJsonObject controls;
    for (QWidget* control : root->findChildren<QWidget*>()) {
        if (!control->isVisible() || control->accessibleName().isEmpty() || controls.contains(control->accessibleName()))
            continue;
        auto* field = qobject_cast<QLineEdit*>(control);
        auto* box = qobject_cast<QComboBox*>(control);
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (inputsOnly && !field && !box && !button) continue;
        QJsonObject entry = screenRegion(control);
        if (field) entry["text"] = field->text();
        if (box) entry["text"] = box->currentText();
        if (button) entry["checked"] = button->isChecked();
        controls[control->accessibleName()] = entry;
    }
    return controls;
}

// A menu's items where a click finds them.
QJsonObject menuEntry(QMenu* menu)
{
    QJsonArray items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QRect r = menu->actionGeometry(action);
        const QPoint topLeft = menu->mapToGlobal(r.topLeft());
        items.append(QJsonObject{{"text", action->text()},
                                 {"enabled", action->isEnabled()},
                                 {"x", topLeft.x()},
                                 {"y", topLeft.y()},
                                 {"width", r.width()},
                                 {"height", r.height()}});
    }
    return QJsonObject{{"title", menu->title()}, {"items", items}};
}

// ---- The window ----

QJsonArray tabsState(MainWindow& window, ProjectWorkspace& workspace)
{
    QJsonArray tabs;
    for (const auto& tab : workspace.tabs()) {
        QJsonObject entry{{"title", QString::fromStdString(tab->title())},
                          {"selected", tab->id == workspace.selectedTab()->id},
                          {"unsaved", tab->hasUnsavedChanges()},
                          {"document", tab->session->document().has_value()}};
        if (const auto rect = window.tabStrip()->tabRect(tab->id)) {
            const QPoint topLeft = window.tabStrip()->mapToGlobal(rect->topLeft().toPoint());
            entry["x"] = topLeft.x();
            entry["y"] = topLeft.y();
            entry["width"] = int(rect->width());
            entry["height"] = int(rect->height());
        }
        tabs.append(entry);
    }
    return tabs;
}

// The window's size and the room its screen offers, which it takes when it starts: until it has them
// the canvas's fit is not yet the last.
void reportWindowSize(MainWindow& window, QJsonObject& state)
{
    state["windowSize"] = QJsonArray{window.width(), window.height()};
    // With its title bar and borders, once a window manager has framed it.
    const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const QSize framed = window.size().grownBy(frame);
    state["windowFrame"] = QJsonObject{{"x", window.x()}, {"y", window.y()}, {"width", framed.width()},
                                       {"height", framed.height()}};
    if (const QScreen* screen = window.screen())
        state["screenRoom"] = QJsonArray{screen->availableGeometry().width(), screen->availableGeometry().height()};
}

// The open sheet and where its named controls are, for walks that fill it in.
void reportModalSheet(QJsonObject& state)
{
    auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!sheet || !sheet->isVisible()) return;
    QJsonObject controls;
    for (QWidget* child : sheet->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        QString name = child->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(child); button && name.isEmpty()) name = button->text();
        if (name.isEmpty() || controls.contains(name)) continue;
        const QPoint topLeft = child->mapToGlobal(QPoint(0, 0));
        QJsonObject control{{"x", topLeft.x()}, {"y", topLeft.y()}, {"width", child->width()},
                            {"height", child->height()}};
        if (auto* slider = qobject_cast<QAbstractSlider*>(child)) control["value"] = slider->value();
        if (auto* field = qobject_cast<QLineEdit*>(child)) control["text"] = field->text();
        // A list's rows as a screen reader reads them (the notes of the Photoshop sheet).
        if (auto* list = qobject_cast<QAbstractItemView*>(child); list && list->model()) {
            QJsonArray rows;
            for (int row = 0; row < list->model()->rowCount(); ++row)
                rows.append(list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString());
            control["rows"] = rows;
        }
        controls[name] = control;
    }
    state["sheet"] = QJsonObject{{"title", sheet->windowTitle()}, {"controls", controls}};
}

// The graphics-processor canvas, when it is on: frames it presented,
// frames it gave to the processor and bytes it wrote into textures.
void reportGpuCanvas(MainWindow& window, QJsonObject& state)
{
    if (auto* surface = window.findChild<GpuCanvasSurface*>())
        state["gpuCanvas"] = QJsonObject{{"presented", qint64(surface->presentedFrames())},
                                         {"processor", qint64(surface->processorFrames())},
                                         {"warpBytesReadBack", qint64(gpukernels::warpBytesReadBack())},
                                         {"bytesUploaded", qint64(surface->bytesUploaded())}};
}

// Which widget has the keyboard, and the file panel a walk waits on.
void reportFocusAndFilePanel(MainWindow& window, QJsonObject& state)
{
    if (QWidget* focus = QApplication::focusWidget())
        state["focus"] = QJsonObject{{"name", focus->objectName()},
                                     {"class", QString::fromUtf8(focus->metaObject()->className())}};
    for (QFileDialog* panel : window.findChildren<QFileDialog*>())
        if (panel->isVisible()) {
            QJsonObject entry{{"title", panel->windowTitle()}, {"directory", panel->directory().absolutePath()}};
            // The name field: what is typed there and whether it has the keyboard.
            if (auto* name = panel->findChild<QLineEdit*>("fileNameEdit")) {
                entry["fileName"] = name->text();
                entry["typing"] = name->hasFocus();
            }
            state["filePanel"] = entry;
        }
}

// The windows open over the editor window (panels, sheets, alerts): their frames, whether the window
// manager is told to keep them above the editor window, and where their confirming and cancelling
// buttons are.
QJsonArray windowsState(MainWindow& window)
{
    QJsonArray windows;
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown == &window || !shown->isVisible() || shown->windowType() == Qt::ToolTip ||
            shown->windowType() == Qt::Popup)
            continue;
        const QWindow* handle = shown->windowHandle();
        const QRect frame = shown->geometry().marginsAdded(handle ? handle->frameMargins() : QMargins());
        QJsonObject buttons;
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
            if (!button->isVisible() || !(button->isDefault() || button->text() == QLatin1String("Cancel"))) continue;
            const QPoint at = button->mapToGlobal(QPoint(0, 0));
            buttons[button->text()] = QJsonObject{{"x", at.x()}, {"y", at.y()}, {"width", button->width()},
                                                  {"height", button->height()},
                                                  {"inView", button->visibleRegion() == QRegion(button->rect())}};
        }
        windows.append(QJsonObject{
            {"title", shown->windowTitle()},
            {"frame", QJsonObject{{"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()},
                                  {"height", frame.height()}}},
            {"keptAbove", handle && handle->transientParent() == window.windowHandle()},
            {"buttons", buttons}});
    }
    return windows;
}

// ---- The selected tab's session ----

// The tool, the active layer, each layer's name and, for text and shape layers, what they hold.
void reportLayers(const EditorSession& session, QJsonObject& state)
{
    state["tool"] = rawText(rawValue(session.target.tool.get()));
    if (const ImageLayer* layer = session.activeLayer())
        state["layer"] = QJsonObject{{"name", QString::fromStdString(layer->name)},
                                     {"opacity", layer->opacity},
                                     {"blendMode", rawText(rawValue(layer->blendMode))}};
    const auto& document = session.document();
    if (!document) return;
    QJsonArray layers;
    for (const ImageLayer& layer : document->layers) {
        QJsonObject entry{{"name", QString::fromStdString(layer.name)}};
        if (layer.text) entry["text"] = QString::fromStdString(layer.text->style.content);
        if (layer.shape) entry["shape"] = rawText(rawValue(layer.shape->style.kind));
        // Where the layer's unrotated box lies in the document, and its turn in degrees.
        const LayerTransform& t = layer.transform;
        entry["box"] = QJsonArray{t.origin.x, t.origin.y, t.size.width, t.size.height};
        entry["rotation"] = t.rotation;
        if (layer.mask) entry["mask"] = true;
        layers.append(entry);
    }
    state["layers"] = layers;
}

void reportTextDraft(const EditorSession& session, QJsonObject& state)
{
    const auto& draft = textState(session).textDraft.get();
    if (!draft) return;
    // The fonts of the draft's runs, as location, length and name.
    QJsonArray fonts;
    for (const LayerTextFontRun& run : draft->style.fontRuns.value_or(std::vector<LayerTextFontRun>{}))
        fonts.append(QJsonArray{double(run.location), double(run.length), QString::fromStdString(run.fontName)});
    // Its colour runs as location, length and the colour's hex.
    QJsonArray colors;
    for (const LayerTextColorRun& run : draft->style.colorRuns.value_or(std::vector<LayerTextColorRun>{}))
        colors.append(QJsonArray{double(run.location), double(run.length),
                                 QColor::fromRgbF(float(run.red), float(run.green), float(run.blue)).name(QColor::HexRgb)});
    state["textDraft"] = QJsonObject{{"text", QString::fromStdString(draft->style.content)},
                                     {"fontName", QString::fromStdString(draft->style.fontName)},
                                     {"fontRuns", fonts},
                                     {"colorRuns", colors},
                                     {"selection",
                                      QJsonArray{double(draft->selection.location), double(draft->selection.length)}}};
}

void reportHistory(const EditorSession& session, QJsonObject& state)
{
    state["undoSteps"] = int(session.project.history.past().size());
    // An export or save still writing keeps the menus' commands off until it hands back.
    state["busy"] = session.busy.isProjectBusy.get();
    if (!session.project.history.past().empty())
        state["undoName"] = QString::fromStdString(session.project.history.undoActionName());
    if (const auto& document = session.document())
        state["documentPixels"] = QJsonObject{{"width", qint64(document->width)},
                                              {"height", qint64(document->height)},
                                              {"layers", int(document->layers.size())}};
}

// The document's size and selection, the box the transform handles show and the open transform's
// kind, and where the document lies in the window, in points, for drags on the canvas.
void reportDocument(MainWindow& window, const EditorSession& session, QJsonObject& state)
{
    state["zoom"] = viewportState(session).viewport.get().zoom;
    if (!session.project.history.past().empty())
        state["lastUndo"] = QString::fromStdString(session.project.history.past().back().name);
    const auto& doc = session.document();
    if (!doc) return;
    state["layerCount"] = int(doc->layers.size());
    state["documentSize"] = QJsonArray{int(doc->width), int(doc->height)};
    if (doc->selection) {
        const gfx::Rect box = doc->selection->path.boundingBox();
        state["selection"] = QJsonArray{box.minX(), box.minY(), box.width(), box.height()};
        // A short outline's own points (a lasso's corners), so that a walk can
        // tell a corner lost from one kept where the box alone looks the same.
        const auto& elements = doc->selection->path.elements();
        if (elements.size() <= 64) {
            QJsonArray points;
            for (const gfx::PathElement& e : elements)
                for (int i = 0; i < e.pointCount(); ++i)
                    points.append(QJsonArray{e.points[size_t(i)].x, e.points[size_t(i)].y});
            state["selectionPoints"] = points;
        }
    }
    if (const ImageLayer* active = session.activeLayer()) {
        const LayerTransform frame = transformFrame(session, *active);
        state["activeLayerFrame"] = QJsonArray{frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
    }
    if (const auto& edit = transformState(session).transformEdit.get())
        state["transformEdit"] = QJsonObject{{"floating", edit->floating.has_value()},
                                             {"distort", edit->corners.has_value()},
                                             {"persistent", edit->persistent}};
    if (auto* canvas = window.findChild<CanvasView*>()) {
        const gfx::Point o = canvasViewGeometry(session).origin(double(doc->width), double(doc->height));
        const double s = canvasViewGeometry(session).pointsPerPixel();
        const QPoint topLeft = canvas->mapToGlobal(QPoint(0, 0));
        state["documentRect"] = QJsonObject{{"x", topLeft.x() + o.x}, {"y", topLeft.y() + o.y},
                                            {"width", doc->width * s}, {"height", doc->height * s}};
        // A first frame drawn from the full pixels, before the reduced levels are made.
        state["canvasPixelsAtHand"] = canvas->showsPixelsAtHand();
    }
}

// ---- The editor's panels, each reporting its own ----

// The status bar, the toolbar's view buttons by name (where they are and whether the toolbar shows
// them) and where the editor's parts lie.
void reportFrame(MainWindow& window, ui::EditorView& editor, QJsonObject& state)
{
    state["status"] = QJsonObject{{"zoom", editor.statusBar()->zoomLabelText()},
                                  {"size", editor.statusBar()->sizeLabelText()},
                                  {"hint", editor.statusBar()->hintText()},
                                  {"tools", editor.toolPalette()->buttonCount()}};
    QJsonObject viewButtons;
    for (QToolButton* button : window.viewButtons()) {
        QJsonObject entry = screenRegion(button);
        entry["shown"] = button->isVisible();
        entry["enabled"] = button->isEnabled();
        viewButtons[button->accessibleName()] = entry;
    }
    state["viewButtons"] = viewButtons;
    state["regions"] = QJsonObject{{"palette", screenRegion(editor.toolPalette())},
                                   {"strip", screenRegion(window.tabStrip())},
                                   {"statusBar", screenRegion(editor.statusBar())},
                                   {"layers", screenRegion(editor.layersPanel())},
                                   {"canvas", screenRegion(editor.canvasSlot())},
                                   {"optionsBar", screenRegion(editor.optionsBar())}};
}

// Each tool button, whether it shows whole, and the palette's scroll cues.
void reportToolPalette(ui::ToolPalette& palette, QJsonObject& state)
{
    QJsonArray buttons;
    for (NavigationTool tool : allNavigationTools) {
        auto* button = reinterpret_cast<QWidget*>(palette.buttonFor(tool));
        if (!button) continue;
        QJsonObject entry = screenRegion(button);
        entry["tool"] = rawText(rawValue(tool));
        entry["whole"] = palette.showsButtonWhole(tool);
        entry["toolTip"] = button->toolTip();
        buttons.append(entry);
    }
    QJsonObject cues;
    if (palette.scrollUpCue()->isVisible()) cues["up"] = screenRegion(palette.scrollUpCue());
    if (palette.scrollDownCue()->isVisible()) cues["down"] = screenRegion(palette.scrollDownCue());
    state["toolButtons"] = buttons;
    state["paletteCues"] = cues;
}

// The options bar's buttons a walk clicks, by accessible name ("whole": in view in the bar's
// scrolling strips, not under a cue), the cues of its strips, the tool it shows and its fields.
void reportOptionsBar(ui::OptionsBar& bar, QJsonObject& state)
{
    QJsonObject optionButtons;
    for (QAbstractButton* button : bar.findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->accessibleName().isEmpty()) {
            QJsonObject entry = screenRegion(button);
            entry["whole"] = ui::isScrolledIntoView(button);
            optionButtons[button->accessibleName()] = entry;
        }
    state["optionButtons"] = optionButtons;
    // The scroll cues of the bar's strips (a strip may hold another), by the side they scroll to.
    QJsonArray optionCues;
    for (ui::ScrollingStrip* strip : bar.findChildren<ui::ScrollingStrip*>())
        for (QWidget* cue : {strip->scrollLeftCue(), strip->scrollRightCue()})
            if (cue->isVisible()) {
                QJsonObject entry = screenRegion(cue);
                entry["side"] = cue == strip->scrollLeftCue() ? "left" : "right";
                entry["name"] = cue->accessibleName();
                entry["whole"] = ui::isScrolledIntoView(cue);
                optionCues.append(entry);
            }
    state["optionsBarCues"] = optionCues;
    state["optionsBarTool"] = rawText(rawValue(bar.shownTool()));
    if (auto* picker = bar.findChild<ui::TypeFontPicker*>("typeFontPicker")) {
        state["fontPicker"] = screenRegion(picker);
        state["fontListOpen"] = picker->view()->isVisible();
        state["fontListFilled"] = picker->isFilled();
        state["fontListCurrent"] = picker->view()->currentIndex().data().toString();
    }
    if (auto* field = bar.findChild<QLineEdit*>("zoomField")) state["zoomField"] = screenRegion(field);
    if (auto* field = bar.findChild<QLineEdit*>("edgeField"); field && field->isVisible()) state["edgeField"] = screenRegion(field);
}

// The named controls of the options bar, the colour swatches and an open colour picker, for walks
// that click and type into them.
void reportControls(ui::EditorView& editor, QJsonObject& state)
{
    QJsonObject controls;
    const auto addControls = [&](QWidget* root) {
        if (!root || !root->isVisible()) return;
        for (QWidget* child : root->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child);
            if (!control || !child->isVisible() || child->accessibleName().isEmpty() ||
                controls.contains(child->accessibleName()))
                continue;
            QJsonObject entry = screenRegion(child);
            entry["whole"] = ui::isScrolledIntoView(child);
            if (auto* field = qobject_cast<QLineEdit*>(child)) entry["text"] = field->text();
            if (auto* button = qobject_cast<QAbstractButton*>(child)) entry["checked"] = button->isChecked();
            controls[child->accessibleName()] = entry;
        }
    };
    addControls(editor.optionsBar());
    addControls(editor.paletteColors());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle().startsWith("Color Picker")) addControls(top);
    state["controls"] = controls;
}

// Where the open document lies on the screen, for walks that paint on it, and the last undo step.
void reportCanvas(ProjectWorkspace& workspace, ui::EditorView& editor, QJsonObject& state)
{
    const auto& tabSession = workspace.selectedTab()->session;
    if (editor.canvasArea() && tabSession && tabSession->document()) {
        const CanvasDocument& doc = *tabSession->document();
        const gfx::Rect r = viewportState(*tabSession).viewport->viewRect(
            gfx::Rect(0, 0, double(doc.width), double(doc.height)), double(doc.width), double(doc.height));
        const QPoint origin = editor.canvasArea()->canvas().mapToGlobal(QPoint(0, 0));
        state["document"] = QJsonObject{{"x", origin.x() + r.minX()}, {"y", origin.y() + r.minY()},
                                        {"width", r.width()}, {"height", r.height()}};
    }
    const DocumentHistory& history = editor.session().project.history;
    state["undo"] = history.past().empty() ? QString() : QString::fromStdString(history.past().back().name);
}

// The Camera Raw Filter's rows (value, slider and knob), its curve area with the point readout, and
// the Point Color page's sliders.
void reportCameraRawControls(ui::CameraRawControls& cameraRaw, QJsonObject& shown)
{
    QJsonArray rawRows;
    for (ui::CameraRawSliderRow* r : cameraRaw.rows()) {
        if (!r->isVisible()) continue;
        const QRect knob = r->slider()->knobRect().toAlignedRect();
        const QPoint knobAt = r->slider()->mapToGlobal(knob.topLeft());
        rawRows.append(QJsonObject{
            {"label", r->spec().label},
            {"field", r->valueRow()->field()->text()},
            {"fieldRegion", screenRegion(r->valueRow()->field())},
            {"slider", screenRegion(r->slider())},
            {"knob",
             QJsonObject{{"x", knobAt.x()}, {"y", knobAt.y()}, {"width", knob.width()}, {"height", knob.height()}}}});
    }
    shown["cameraRawRows"] = rawRows;
    if (cameraRaw.curveArea()->isVisible()) {
        shown["cameraRawCurve"] = screenRegion(cameraRaw.curveArea());
        shown["cameraRawCurveReadout"] = cameraRaw.curveReadout()->isVisible() ? cameraRaw.curveReadout()->text() : QString();
    }
    QJsonArray pointSliders;
    for (ui::CameraRawSlider* slider : cameraRaw.pointSliders())
        if (slider->isVisible())
            pointSliders.append(
                QJsonObject{{"label", slider->accessibleName()}, {"value", slider->value()}, {"slider", screenRegion(slider)}});
    shown["cameraRawPointSliders"] = pointSliders;
}

// The filter panel while it shows: its rows and buttons.
void reportFilterPanel(QWidget* panel, const EditorSession& session, QJsonObject& state)
{
    auto* filter = panel && panel->isVisible() ? panel->findChild<ui::FilterPanel*>() : nullptr;
    if (!filter) return;
    QJsonArray rows;
    for (ui::ValueRow* row : filter->rows()) {
        if (!row->isVisible()) continue;
        QJsonObject entry{{"label", row->label()->text()}, {"field", row->field()->text()},
                          {"fieldRegion", screenRegion(row->field())}};
        if (row->slider()) entry["slider"] = screenRegion(row->slider());
        rows.append(entry);
    }
    QJsonObject shown{{"title", panel->windowTitle()},
                      {"frame", screenRegion(panel)},
                      {"rows", rows},
                      {"controls", namedControls(filter, true)},
                      {"ok", screenRegion(filter->okButton())},
                      {"okEnabled", filter->okButton()->isEnabled()},
                      {"cancel", screenRegion(filter->cancelButton())},
                      {"preview", screenRegion(filter->previewToggle())}};
    if (auto* cameraRaw = filter->findChild<ui::CameraRawControls*>()) reportCameraRawControls(*cameraRaw, shown);
    // Whether the canvas shows the panel's settings: no preview rendering or
    // waiting, and the last one taken over made with what the panel holds.
    if (const auto& edit = filterState(session).filterEdit.get())
        shown["previewSettled"] = !edit->preparing && !edit->pending && edit->preparedSettings == edit->settings;
    state["filterPanel"] = shown;
}

// The Levels or Hue/Saturation dialog while it shows: its named controls and buttons.
void reportAdjustmentSheet(ui::EditorView& editor, QJsonObject& state)
{
    ui::Sheet* sheet = editor.adjustmentPanels()->openSheet();
    if (!sheet || !sheet->isVisible()) return;
    state["adjustmentSheet"] = QJsonObject{{"title", sheet->windowTitle()},
                                           {"controls", namedControls(sheet, false)},
                                           {"ok", screenRegion(sheet->confirmButton())},
                                           {"cancel", screenRegion(sheet->cancelButton())}};
}

// The Curves editor in the filter panel: its canvas and the shown channel's points.
void reportCurvesEditor(QWidget* panel, const EditorSession& session, QJsonObject& state)
{
    auto* curves = panel && panel->isVisible() ? panel->findChild<ui::CurvesControls*>() : nullptr;
    if (!curves) return;
    QJsonArray points;
    if (const auto& edit = filterState(session).filterEdit.get())
        if (const Curve* curve = ui::shownCurve(edit->settings.curves))
            for (const CurvePoint& p : *curve) points.append(QJsonArray{p.x, p.y});
    state["curvesEditor"] =
        QJsonObject{{"canvas", screenRegion(curves->canvas())},
                    {"points", points},
                    {"readout", curves->readout()->isVisible() ? curves->readout()->text() : QString()}};
}

// The layer effects dialog while it shows: its rows and buttons.
void reportEffectsPanel(ui::EditorView& editor, QJsonObject& state)
{
    QWidget* effectsPanel = editor.effectsPanel()->controller().panel();
    auto* sheet = effectsPanel && effectsPanel->isVisible() ? effectsPanel->findChild<ui::EffectsSheet*>() : nullptr;
    if (!sheet) return;
    QJsonArray effectRows;
    for (ui::ValueRow* row : sheet->rows()) {
        if (!row->isVisible()) continue;
        effectRows.append(QJsonObject{{"label", row->label()->text()},
                                      {"field", row->field()->text()},
                                      {"fieldRegion", screenRegion(row->field())},
                                      {"slider", screenRegion(row->slider())}});
    }
    state["effectsPanel"] = QJsonObject{{"title", effectsPanel->windowTitle()},
                                        {"rows", effectRows},
                                        {"ok", screenRegion(sheet->okButton())},
                                        {"cancel", screenRegion(sheet->cancelButton())}};
}

// The layer list's rows, top first: what each shows and where its eye and name are.
QJsonArray layerRowsState(ui::LayerListView& list, const EditorSession& session)
{
    QJsonArray rows;
    for (int row = 0; row < list.layerModel().rowCount(); ++row) {
        const ImageLayer* layer = list.layerModel().layerAt(row);
        if (!layer) continue;
        const auto part = [&](ui::LayerRowPart which) {
            const QRect r = list.partRect(row, which);
            const QPoint topLeft = list.viewport()->mapToGlobal(r.topLeft());
            return QJsonObject{{"x", topLeft.x()}, {"y", topLeft.y()}, {"width", r.width()}, {"height", r.height()}};
        };
        const bool selected = session.target.selectedLayerIDs->contains(layer->id);
        QJsonObject entry{{"name", QString::fromStdString(layer->name)},
                          {"visible", layer->isVisible},
                          {"opacity", layer->opacity},
                          {"selected", selected},
                          {"mask", layer->mask.has_value()},
                          {"blendMode", rawText(rawValue(layer->blendMode))},
                          {"eye", part(ui::LayerRowPart::eye)},
                          {"text", part(ui::LayerRowPart::text)},
                          {"thumbnail", part(ui::LayerRowPart::thumbnail)},
                          {"depth", list.layerModel().rows()[size_t(row)].depth}};
        if (layer->mask) entry["maskThumbnail"] = part(ui::LayerRowPart::maskThumbnail);
        rows.append(entry);
    }
    return rows;
}

// The layers panel: its rows, the rename field, the toolbar's buttons and the appearance controls.
void reportLayersPanel(ui::LayersPanel& layersPanel, const EditorSession& session, QJsonObject& state)
{
    ui::LayerListView* list = layersPanel.list();
    state["layerRows"] = layerRowsState(*list, session);
    state["maskSelected"] = session.target.isMaskSelected.get();
    const auto& doc = session.document();
    state["layerCount"] = doc ? int(doc->layers.size()) : 0;
    if (QWidget* field = list->renameField()) state["renameField"] = screenRegion(field);
    QJsonObject toolbar;
    for (const char* name : {"addBlankLayer", "newFolder", "addLayerMask", "deleteLayer"})
        if (QWidget* button = layersPanel.toolbarButton(QString::fromUtf8(name))) toolbar[name] = screenRegion(button);
    state["layerToolbar"] = toolbar;
    if (QWidget* button = layersPanel.toolbarButton(QStringLiteral("layerEffects")))
        state["layerEffectsButton"] = screenRegion(button);
    state["opacityField"] = screenRegion(layersPanel.appearance()->opacityRow()->field());
    state["blendPicker"] = screenRegion(layersPanel.appearance()->blendPicker());
}

void reportEditor(MainWindow& window, ProjectWorkspace& workspace, ui::EditorView& editor,
                  const EditorSession& session, QJsonObject& state)
{
    reportFrame(window, editor, state);
    reportToolPalette(*editor.toolPalette(), state);
    reportOptionsBar(*editor.optionsBar(), state);
    reportControls(editor, state);
    reportCanvas(workspace, editor, state);
    QWidget* filterPanel = editor.filterPanel()->controller().panel();
    reportFilterPanel(filterPanel, session, state);
    reportAdjustmentSheet(editor, state);
    reportCurvesEditor(filterPanel, session, state);
    reportEffectsPanel(editor, state);
    reportLayersPanel(*editor.layersPanel(), session, state);
}

// The whole report; a key set by two parts (the open menu, the layer count) keeps the later one's.
QJsonObject stateReport(MainWindow& window, ProjectWorkspace& workspace, qint64 tick)
{
    QJsonObject state{{"tabs", tabsState(window, workspace)},
                      {"managing", workspace.isManaging()},
                      {"tick", tick},
                      {"beeps", qint64(workspace.beeps())}};
    // The menu open on the screen, with its items where a click finds them.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) state["openMenu"] = menuEntry(menu);
    reportWindowSize(window, state);
    const EditorSession& session = *workspace.selectedTab()->session;
    reportLayers(session, state);
    reportTextDraft(session, state);
    reportHistory(session, state);
    reportModalSheet(state);
    reportDocument(window, session, state);
    reportGpuCanvas(window, state);
    reportFocusAndFilePanel(window, state);
    // An open menu's items where they lie, for walks that choose an item as a person does.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) state["openMenu"] = menuEntry(menu);
    state["windows"] = windowsState(window);
    if (ui::EditorView* editor = window.editorView()) reportEditor(window, workspace, *editor, session, state);
    return state;
}

} // namespace

void startStateReportIfAsked(MainWindow& window, ProjectWorkspace& workspace)
{
    const QString path = QProcessEnvironment::systemEnvironment().value("LITHOVANTA_STATE_FILE");
    if (path.isEmpty()) return;
    auto* timer = new QTimer(&window);
    auto* last = new QByteArray;
    QObject::connect(timer, &QTimer::destroyed, [last] { delete last; });
    // Counts the reports: a walk that sees it move knows the editor is
    // answering again (a frame that takes longer than the report's period
    // holds the report back with it) and that the state is current.
    auto tick = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, &workspace, path, last, tick] {
        const QByteArray json = QJsonDocument(stateReport(window, workspace, ++*tick)).toJson(QJsonDocument::Compact);
        if (json == *last) return;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(json) == json.size() && file.commit()) *last = json;
    });
    timer->start(100);
}

} // namespace lv
