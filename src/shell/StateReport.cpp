#include "shell/StateReport.h"

#include "session/EditorSession.h"
#include "shell/MainWindow.h"
#include "shell/ProjectTabStrip.h"
#include "shell/ProjectWorkspace.h"
#include "ui/EditorView.h"
#include "ui/LayersPanel.h"
#include "ui/StatusBar.h"
#include "ui/ToolPalette.h"
#include "text/TextState.h"
#include "model/LayerShape.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>

#include "model/LayerBlendMode.h"
#include "ui/OptionsBar.h"
#include "viewport/ViewportState.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTimer>

namespace lv {

void startStateReportIfAsked(MainWindow& window, ProjectWorkspace& workspace)
{
    const QString path = QProcessEnvironment::systemEnvironment().value("LITHOVANTA_STATE_FILE");
    if (path.isEmpty()) return;
    auto* timer = new QTimer(&window);
    auto* last = new QByteArray;
    QObject::connect(timer, &QTimer::destroyed, [last] { delete last; });
    QObject::connect(timer, &QTimer::timeout, &window, [&window, &workspace, path, last] {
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
        QJsonObject state{{"tabs", tabs}, {"managing", workspace.isManaging()}};
        const EditorSession& session = *workspace.selectedTab()->session;
        const auto raw = [](std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); };
        state["tool"] = raw(rawValue(session.target.tool.get()));
        if (const ImageLayer* layer = session.activeLayer())
            state["layer"] = QJsonObject{{"name", QString::fromStdString(layer->name)},
                                         {"opacity", layer->opacity},
                                         {"blendMode", raw(rawValue(layer->blendMode))}};
        // Each layer's name and, for text and shape layers, what they hold.
        if (const auto& document = session.document()) {
            QJsonArray layers;
            for (const ImageLayer& layer : document->layers) {
                QJsonObject entry{{"name", QString::fromStdString(layer.name)}};
                if (layer.text) entry["text"] = QString::fromStdString(layer.text->style.content);
                if (layer.shape) entry["shape"] = raw(rawValue(layer.shape->style.kind));
                layers.append(entry);
            }
            state["layers"] = layers;
        }
        if (const auto& draft = textState(session).textDraft.get())
        {
            // The fonts of the draft's runs, as location, length and name.
            QJsonArray fonts;
            for (const LayerTextFontRun& run : draft->style.fontRuns.value_or(std::vector<LayerTextFontRun>{}))
                fonts.append(QJsonArray{double(run.location), double(run.length), QString::fromStdString(run.fontName)});
            state["textDraft"] = QJsonObject{{"text", QString::fromStdString(draft->style.content)},
                                             {"fontName", QString::fromStdString(draft->style.fontName)},
                                             {"fontRuns", fonts},
                                             {"selection", QJsonArray{double(draft->selection.location),
                                                                      double(draft->selection.length)}}};
        }
        state["undoSteps"] = int(session.project.history.past().size());
        state["zoom"] = viewportState(session).viewport.get().zoom;
        // Which widget has the keyboard, and the panel a walk waits on.
        if (QWidget* focus = QApplication::focusWidget())
            state["focus"] = QJsonObject{{"name", focus->objectName()},
                                         {"class", QString::fromUtf8(focus->metaObject()->className())}};
        for (QFileDialog* panel : window.findChildren<QFileDialog*>())
            if (panel->isVisible())
                state["filePanel"] = QJsonObject{{"title", panel->windowTitle()},
                                                 {"directory", panel->directory().absolutePath()}};
        if (ui::EditorView* editor = window.editorView()) {
            state["status"] = QJsonObject{{"zoom", editor->statusBar()->zoomLabelText()},
                                          {"size", editor->statusBar()->sizeLabelText()},
                                          {"hint", editor->statusBar()->hintText()},
                                          {"tools", editor->toolPalette()->buttonCount()}};
            const auto region = [](QWidget* widget) {
                const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
                return QJsonObject{{"x", topLeft.x()}, {"y", topLeft.y()}, {"width", widget->width()},
                                   {"height", widget->height()}};
            };
            state["regions"] = QJsonObject{{"palette", region(editor->toolPalette())},
                                           {"strip", region(window.tabStrip())},
                                           {"statusBar", region(editor->statusBar())},
                                           {"layers", region(editor->layersPanel())},
                                           {"canvas", region(editor->canvasSlot())},
                                           {"optionsBar", region(editor->optionsBar())}};
            // Each tool button, whether it shows whole, and the palette's scroll cues.
            ui::ToolPalette* palette = editor->toolPalette();
            QJsonArray buttons;
            for (NavigationTool tool : allNavigationTools) {
                auto* button = reinterpret_cast<QWidget*>(palette->buttonFor(tool));
                if (!button) continue;
                QJsonObject entry = region(button);
                entry["tool"] = raw(rawValue(tool));
                entry["whole"] = palette->showsButtonWhole(tool);
                buttons.append(entry);
            }
            QJsonObject cues;
            if (palette->scrollUpCue()->isVisible()) cues["up"] = region(palette->scrollUpCue());
            if (palette->scrollDownCue()->isVisible()) cues["down"] = region(palette->scrollDownCue());
            state["toolButtons"] = buttons;
            state["paletteCues"] = cues;
            // The options bar's buttons a walk clicks, by accessible name.
            QJsonObject optionButtons;
            for (QAbstractButton* button : editor->optionsBar()->findChildren<QAbstractButton*>())
                if (button->isVisible() && !button->accessibleName().isEmpty())
                    optionButtons[button->accessibleName()] = region(button);
            state["optionButtons"] = optionButtons;
            if (auto* picker = editor->optionsBar()->findChild<QComboBox*>("typeFontPicker")) {
                state["fontPicker"] = region(picker);
                state["fontListOpen"] = picker->view()->isVisible();
            }
            if (auto* field = editor->optionsBar()->findChild<QLineEdit*>("zoomField"))
                state["zoomField"] = region(field);
        }
        const QByteArray json = QJsonDocument(state).toJson(QJsonDocument::Compact);
        if (json == *last) return;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(json) == json.size() && file.commit()) *last = json;
    });
    timer->start(100);
}

} // namespace lv
