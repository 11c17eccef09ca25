#include "ui/layers/LayerListModel.h"

#include "layers/LayerState.h"
#include "ui/layers/LayerRows.h"

#include "support/LayerCommandFixture.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QSize>

#include <gtest/gtest.h>

namespace lv::test {
namespace {

using namespace lv::ui;

class LayerListModelTest : public LayerCommandTest {
protected:
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> out;
        for (const LayerRowState& row : model.rows()) out.push_back(row.name);
        return out;
    }
    std::vector<int> rowDepths() const
    {
        std::vector<int> out;
        for (const LayerRowState& row : model.rows()) out.push_back(row.depth);
        return out;
    }
    static ImageLayer inside(ImageLayer layer, const ImageLayer& folder)
    {
        layer.parentID = folder.id;
        return layer;
    }

    LayerListModel model{session};
};

TEST_F(LayerListModelTest, RowsFollowTheStackTopFirstWithFoldersNestedAndFoldedAway)
{
    const ImageLayer folder = folderLayer("F");
    const ImageLayer inner = folderLayer("G");
    ImageLayer shadowed = pixelLayer("fx");
    shadowed.effects = LayerEffects{};
    shadowed.effects->stroke = StrokeEffect{};
    shadowed.effects->shadow = ShadowEffect{};
    struct Case {
        const char* name;
        std::vector<ImageLayer> layers; // bottom first, as the document keeps them
        UuidSet collapsed;
        std::vector<std::string> rows;
        std::vector<int> depths;
    };
    const Case cases[] = {
        {"flat", {pixelLayer("a"), pixelLayer("b"), pixelLayer("c")}, {}, {"c", "b", "a"}, {0, 0, 0}},
        {"folder",
         {inside(pixelLayer("a"), folder), inside(pixelLayer("b"), folder), folder, pixelLayer("c")},
         {},
         {"c", "F", "b", "a"},
         {0, 0, 1, 1}},
        {"folded folder",
         {inside(pixelLayer("a"), folder), folder, pixelLayer("c")},
         {folder.id},
         {"c", "F"},
         {0, 0}},
        {"folded inner folder",
         {inside(pixelLayer("a"), inner), inside(inner, folder), inside(pixelLayer("b"), folder), folder},
         {inner.id},
         {"F", "b", "G"},
         {0, 1, 1}},
        {"effects", {shadowed, pixelLayer("a")}, {}, {"a", "fx"}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.layers);
        layerState(session).collapsedGroupIDs.set(c.collapsed);
        model.synchronize();
        EXPECT_EQ(rowNames(), c.rows);
        EXPECT_EQ(rowDepths(), c.depths);
        for (int row = 0; row < model.rowCount(); ++row) {
            const ImageLayer* layer = model.layerAt(row);
            ASSERT_TRUE(layer);
            const int effects = layer->effects ? int(layer->effects->presentKinds().size()) : 0;
            EXPECT_EQ(model.data(model.index(row), Qt::SizeHintRole).toSize().height(),
                      layerMainLineHeight + effects * layerEffectRowHeight);
        }
    }
}

TEST_F(LayerListModelTest, DeepFoldersIndentNoFurtherThanEightLevels)
{
    std::vector<ImageLayer> layers;
    std::optional<Uuid> parent;
    std::vector<ImageLayer> chain;
    for (int depth = 0; depth < 64; ++depth) {
        ImageLayer folder = folderLayer(std::to_string(depth).insert(0, 1, 'f'));
        folder.parentID = parent;
        parent = folder.id;
        chain.push_back(folder);
    }
    ImageLayer leaf = pixelLayer("leaf");
    leaf.parentID = parent;
    layers.push_back(leaf);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) layers.push_back(*it);
    open(layers);
    model.synchronize();
    ASSERT_EQ(model.rowCount(), 65);
    EXPECT_EQ(model.rows().back().name, "leaf");
    EXPECT_EQ(model.rows().back().depth, 64);
    EXPECT_EQ(layerRowIndent(64, false), 8 * layerIndentStep);
    EXPECT_EQ(layerRowIndent(3, true), 4 * layerIndentStep);
}

TEST_F(LayerListModelTest, ALayerChangeRedrawsOnlyItsRow)
{
    std::vector<ImageLayer> layers;
    for (int i = 0; i < 10'000; ++i) layers.push_back(pixelLayer(std::to_string(i).insert(0, 1, 'L')));
    open(std::move(layers));
    model.synchronize();
    ASSERT_EQ(model.rowCount(), 10'000);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    session.updateDocument([](CanvasDocument& doc) { doc.layers[42].name = "renamed"; });
    session.updateDocument([](CanvasDocument& doc) { doc.layers[43].opacity = 0.5; }); // a row does not show opacity
    model.synchronize();
    ASSERT_EQ(changed.count(), 1);
    const int row = 10'000 - 1 - 42;
    EXPECT_EQ(changed[0][0].toModelIndex().row(), row);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), row);
    EXPECT_EQ(inserted.count() + removed.count() + moved.count() + reset.count(), 0);
    EXPECT_EQ(model.rows()[size_t(row)].name, "renamed");
}

TEST_F(LayerListModelTest, DropsMoveOrCopyAsOneStepAndRefuseWhatCannotLand)
{
    const ImageLayer folder = folderLayer("F");
    // Rows, top first: e, F, d, c, b, a (d inside F).
    const std::vector<ImageLayer> start = {pixelLayer("a"), pixelLayer("b"), pixelLayer("c"),
                                           inside(pixelLayer("d"), folder), folder, pixelLayer("e")};
    struct Case {
        const char* name;
        std::vector<std::string> dragged;
        std::string row; // the drop row ("" past the last row)
        bool intoFolder;
        bool copy;
        std::vector<std::string> rows; // top first afterwards (copies: only their number counts)
        std::string step;
    };
    const Case cases[] = {
        {"into a folder", {"a"}, "F", true, false, {"e", "F", "a", "d", "c", "b"}, "Move Layer"},
        {"out of a folder, in front of a row", {"d"}, "b", false, false, {"e", "F", "c", "d", "b", "a"}, "Move Layer"},
        {"to the bottom", {"e"}, "", false, false, {"F", "d", "c", "b", "a", "e"}, "Move Layer"},
        {"Alt copies each dragged layer once", {"c", "a"}, "e", false, true,
         {"a", "b", "c", "d", "F", "a copy", "c copy", "e"}, "Duplicate Layers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(start);
        select(c.dragged);
        model.synchronize();
        std::vector<Uuid> ids;
        for (const std::string& name : c.dragged) ids.push_back(id(name));
        const int row = c.row.empty() ? model.rowCount() : *model.rowOf(id(c.row));
        ASSERT_TRUE(model.canDropLayers(ids, row, c.intoFolder));
        EXPECT_TRUE(model.dropLayers(ids, row, c.intoFolder, c.copy));
        model.synchronize();
        const std::vector<std::string> names = rowNames();
        EXPECT_EQ(names.size(), c.rows.size());
        EXPECT_EQ(undoNames().size(), 1u);
        if (!undoNames().empty()) {
            EXPECT_EQ(undoNames().back(), c.step);
        }
        if (!c.copy) {
            EXPECT_EQ(names, c.rows);
        }
        undoAll();
        EXPECT_EQ(layerNames().size(), start.size());
    }

    open(start);
    model.synchronize();
    // A folder cannot go into itself, nor into what it holds.
    EXPECT_FALSE(model.canDropLayers({id("F")}, *model.rowOf(id("F")), true));
    // Data of another program, or text that only looks like ids, is refused.
    QMimeData foreign;
    foreign.setText(QString::fromStdString(id("a").toString()));
    EXPECT_FALSE(model.canDropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
    EXPECT_FALSE(model.dropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(undoNames().size(), 0u);
}

} // namespace
} // namespace lv::test
