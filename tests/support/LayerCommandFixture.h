#pragma once
// A session over a small document for the layer-command tests: layers are
// named, looked up by name, and the undo list is read by its names.

#include "history/HistoryCommands.h"
#include "model/CanvasDocument.h"
#include "platform/system/Scheduler.h"
#include "session/EditorSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::test {

inline gfx::ImageRef blankImage(int width, int height, gfx::PixelFormat format = gfx::PixelFormat::rgba8Premultiplied)
{
    auto bitmap = gfx::Bitmap::make(width, height, format);
    if (!bitmap) throw std::runtime_error(bitmap.error().message);
    return std::move(*bitmap).intoImage();
}

inline ImageLayer pixelLayer(std::string name, double x = 0, double y = 0, int width = 10, int height = 10)
{
    ImageLayer layer = ImageLayer::fromImportedImage(
        ImportedImage{blankImage(width, height), blankImage(1, 1), "Pixels", nullptr}, x, y);
    layer.name = std::move(name);
    return layer;
}

inline ImageLayer folderLayer(std::string name)
{
    ImageLayer folder = ImageLayer::blank(std::move(name), 100, 80);
    folder.isGroup = true;
    return folder;
}

class LayerCommandTest : public ::testing::Test {
protected:
    LayerCommandTest() : session(EditorSession::Options{&scheduler, nullptr}) {}

    // Opens a 100 × 80 document holding the layers, with none active.
    void open(std::vector<ImageLayer> layers)
    {
        CanvasDocument document;
        document.id = Uuid::random();
        document.width = 100;
        document.height = 80;
        document.layers = std::move(layers);
        session.project.document.set(std::move(document));
        session.history().reset();
    }

    const std::vector<ImageLayer>& layers() const { return session.document()->layers; }

    const ImageLayer& layer(const std::string& name) const
    {
        for (const ImageLayer& l : layers())
            if (l.name == name) return l;
        ADD_FAILURE() << "no layer named " << name;
        static const ImageLayer none;
        return none;
    }
    Uuid id(const std::string& name) const { return layer(name).id; }

    std::vector<std::string> layerNames() const
    {
        std::vector<std::string> out;
        for (const ImageLayer& l : layers()) out.push_back(l.name);
        return out;
    }

    std::string nameOf(const std::optional<Uuid>& layerID) const
    {
        if (!layerID) return "";
        for (const ImageLayer& l : layers())
            if (l.id == *layerID) return l.name;
        return "?";
    }

    // Activates the first layer and selects all of them.
    void select(const std::vector<std::string>& names)
    {
        session.setActiveLayerID(names.empty() ? std::nullopt : std::optional<Uuid>(id(names.front())));
        UuidSet ids;
        for (const std::string& name : names) ids.insert(id(name));
        session.target.selectedLayerIDs.set(std::move(ids));
    }

    std::vector<std::string> undoNames() const
    {
        std::vector<std::string> out;
        for (const auto& entry : session.project.history.past()) out.push_back(entry.name);
        return out;
    }

    void undoAll()
    {
        while (canUndo(session)) undo(session);
    }
    void redoAll()
    {
        while (canRedo(session)) redo(session);
    }

    ManualScheduler scheduler;
    EditorSession session;
};

} // namespace lv::test
