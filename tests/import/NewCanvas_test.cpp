#include "history/HistoryCommands.h"
#include "import/ImportImages.h"
#include "import/ImportState.h"
#include "layers/LayerState.h"
#include "support/SessionFixtures.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::SessionFixture;

TEST(NewCanvas, SideFieldsReadWholeNumbersWithinTheLimits)
{
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"640", 640},          {"  640\t", 640},       {"+640", 640},     {"\u00A0640\u3000", 640},
        {"0640", 640},         {"30000", 30000},       {"1", 1},          {"", std::nullopt},
        {"   ", std::nullopt}, {"640px", std::nullopt}, {"6 40", std::nullopt}, {"64.0", std::nullopt},
        {"-640", std::nullopt}, {"0", std::nullopt},   {"30001", std::nullopt}, {"640\n", std::nullopt},
        {"+", std::nullopt},   {"99999999999999999999999", std::nullopt}, {"\u0666\u0664\u0660", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(trimmedIntValue(text), value) << '"' << text << '"';
}

TEST(NewCanvas, MakesADocumentWithOrWithoutAFirstLayer)
{
    SessionFixture f;
    createNewCanvas(f.s(), 30000, 30000, true);
    ASSERT_TRUE(f.s().document());
    const CanvasDocument& doc = *f.s().document();
    EXPECT_EQ(doc.width, 30000);
    EXPECT_EQ(doc.resolution, 72);
    ASSERT_EQ(doc.layers.size(), 1u);
    EXPECT_EQ(doc.layers[0].name, "Layer 1");
    EXPECT_FALSE(doc.layers[0].asset);
    EXPECT_EQ(doc.layers[0].transform.size, (gfx::Size{30000, 30000}));
    EXPECT_EQ(f.s().activeLayerID(), doc.layers[0].id);
    EXPECT_EQ(f.s().target.selectedLayerIDs.get(), UuidSet{doc.layers[0].id});

    SessionFixture g;
    createNewCanvas(g.s(), 10, 20, false);
    EXPECT_TRUE(g.s().document()->layers.empty());
    EXPECT_FALSE(g.s().activeLayerID());
}

TEST(NewCanvas, ReplacesAnOpenDocumentInOneUndoableStep)
{
    SessionFixture f;
    f.open({test::makeLayer("Old")});
    const Uuid oldID = f.s().document()->id;
    const Uuid oldActive = *f.s().activeLayerID();
    importState(f.s()).showsNewDocument.set(true);
    layerState(f.s()).renamingLayerID.set(oldActive);
    createNewCanvas(f.s(), 100, 50, true);
    EXPECT_NE(f.s().document()->id, oldID);
    EXPECT_FALSE(importState(f.s()).showsNewDocument.get());
    EXPECT_FALSE(layerState(f.s()).renamingLayerID.get());
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"New Canvas"}));
    undo(f.s());
    EXPECT_EQ(f.s().document()->id, oldID);
    EXPECT_EQ(f.s().activeLayerID(), oldActive);
}

TEST(NewCanvas, RefusedRequestsChangeNothing)
{
    for (auto [w, h] : std::vector<std::pair<int64_t, int64_t>>{{30001, 1}, {0, 100}, {-5, 100}}) {
        SessionFixture f;
        createNewCanvas(f.s(), w, h, true);
        EXPECT_FALSE(f.s().document()) << w << "x" << h;
    }
    SessionFixture busy;
    importState(busy.s()).showsNewDocument.set(true);
    busy.s().setIsProjectBusy(true);
    createNewCanvas(busy.s(), 10, 10, true);
    EXPECT_FALSE(busy.s().document());
    EXPECT_TRUE(importState(busy.s()).showsNewDocument.get());
    busy.s().setIsProjectBusy(false);

    SessionFixture importing;
    importState(importing.s()).isImporting.set(true);
    createNewCanvas(importing.s(), 10, 10, true);
    EXPECT_FALSE(importing.s().document());
    importState(importing.s()).isImporting.set(false);
}

} // namespace
} // namespace lv
