// A window with one canvas over a session holding a patterned document: for
// looking at the canvas and driving it by hand or with xdotool.
//
//   lv_canvas_host [--size WxH] [--layers N] [--selection ELEMENTS] [--tool NAME]
//                  [--rulers] [--grid] [--window WxH]

#include "canvas/CanvasRulers.h"
#include "canvas/CanvasView.h"
#include "guides/GuideState.h"
#include "model/NavigationTool.h"
#include "session/EditorSession.h"
#include "support/CanvasDocuments.h"
#include "tools/ToolSwitching.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <string>

using namespace lv;

int main(int argc, char** argv)
{
    qputenv("LV_TESTING", "1"); // never read or write the user's settings
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto value = [&](const QString& name, const QString& fallback) {
        const int i = static_cast<int>(args.indexOf(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QStringList size = value("--size", "1000x500").split('x');
    const QStringList window = value("--window", "1096x696").split('x');
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    const int layers = value("--layers", "1").toInt();
    const int selection = value("--selection", "0").toInt();

    EditorSession session;
    CanvasDocument doc = test::makeCanvasDocument(width, height);
    for (int i = 0; i < layers; ++i) doc.layers.push_back(test::makePatternLayer(width, height, i));
    if (selection > 0) {
        DocumentSelection s;
        s.path = test::makeWobblyOutline(gfx::Rect(0, 0, width, height), static_cast<size_t>(selection));
        doc.selection = s;
    }
    session.project.document.set(std::move(doc));
    if (!session.document()->layers.empty()) session.setActiveLayerID(session.document()->layers.back().id);
    if (const auto tool = parseNavigationTool(value("--tool", "move").toStdString())) selectTool(session, *tool);
    if (args.contains("--rulers")) setShowsRulers(session, true);
    if (args.contains("--grid")) setShowsGrid(session, true);

    CanvasArea area(session);
    area.setWindowTitle("Canvas");
    area.resize(window.value(0).toInt(), window.value(1).toInt());
    area.show();
    return app.exec();
}
