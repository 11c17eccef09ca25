// The session's document as a snapshot and back.

#include "PackageTestSupport.h"

#include "layers/LayerState.h"
#include "model/ProjectDocument.h"
#include "project/ProjectFileState.h"
#include "project/ProjectSnapshots.h"
#include "support/SessionFixtures.h"
#include "viewport/ViewportState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

// Restores a snapshot into a session and takes one again. The manifests must be equal, and the
// pictures must be the same objects, since the comparison is between image references and not
// pixels.
TEST(ProjectSnapshots, CarryLayersThatKeepTheirEditableContent)
{
    SessionFixture f;
    EXPECT_FALSE(makeProjectSnapshot(f.s())) << "no document, no snapshot";

    const ProjectSnapshot base = baseSnapshot();
    restoreProject(f.s(), base, "/projects/Base.lith");
    auto snapshot = makeProjectSnapshot(f.s());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->manifest, base.manifest);
    EXPECT_EQ(snapshot->images.size(), base.images.size());
    EXPECT_EQ(snapshot->masks.size(), 1u);
    for (const auto& [id, asset] : snapshot->images) EXPECT_EQ(asset.image, base.images.at(id).image) << "shared, not copied";

    // Painting on the text layer replaces its pixels: it saves as a pixel layer.
    f.s().updateDocument([&](CanvasDocument& d) { d.layers[titleText].asset->image = patternImage(8, 8, 7); });
    snapshot = makeProjectSnapshot(f.s());
    // The text record is dropped because its settings no longer describe the pixels, while the
    // picture file stays so that the painted result is what gets saved.
    EXPECT_FALSE(snapshot->manifest.layers[titleText].text);
    EXPECT_TRUE(snapshot->manifest.layers[titleText].imageFile);

    // Without guides the manifest has none, rather than an empty list.
    f.s().updateDocument([&](CanvasDocument& d) { d.guides.clear(); });
    EXPECT_FALSE(makeProjectSnapshot(f.s())->manifest.guides);
}

// Optional manifest fields are removed one by one, and the restored document has to show a
// definite value for them: resolution 72, opacity 1, normal blending, no folder, mask enabled and
// linked.
TEST(ProjectSnapshots, RestoreTakesTheStoredDefaults)
{
    ProjectSnapshot s = baseSnapshot();
    s.manifest.resolution.reset();
    s.manifest.guides.reset();
    ProjectLayerRecord& r = s.manifest.layers[inside];
    r.opacity.reset();
    r.blendMode.reset();
    r.isGroup.reset();
    // One over the highest size of 2000. The text is given up but its picture is kept, so the
    // layer still looks the same.
    s.manifest.layers[titleText].text->fontSize = 2001; // invalid: restored as pixels only
    s.manifest.layers[background].maskEnabled.reset();
    s.manifest.layers[background].maskLinked.reset();
    const CanvasDocument d = restoredDocument(s);
    EXPECT_EQ(d.resolution, 72);
    EXPECT_TRUE(d.guides.empty());
    EXPECT_EQ(d.layers[inside].opacity, 1);
    EXPECT_EQ(d.layers[inside].blendMode, LayerBlendMode::normal);
    EXPECT_FALSE(d.layers[inside].isGroup);
    EXPECT_FALSE(d.layers[titleText].text);
    EXPECT_TRUE(d.layers[titleText].asset);
    ASSERT_TRUE(d.layers[background].mask);
    EXPECT_TRUE(d.layers[background].mask->isEnabled);
    EXPECT_TRUE(d.layers[background].mask->isLinked);
    // A folder and an adjustment layer have no pixels of their own, so no asset may be made up for
    // them.
    EXPECT_FALSE(d.layers[group].asset);
    EXPECT_FALSE(d.layers[levels].asset);
}

// Everything set before the restore belongs to the old document: an undo step, a collapsed folder,
// a zoom of 3. None of it may carry over to the new one.
TEST(ProjectSnapshots, RestoreStartsAFreshSavedHistoryAndFits)
{
    SessionFixture f;
    const ProjectSnapshot s = baseSnapshot();
    f.open({makeLayer("Old")});
    f.s().recordChange("Rename", [&] { f.s().updateDocument([](CanvasDocument& d) { d.layers[0].name = "New"; }); });
    // Uses an id that also exists in the restored project, so an empty set afterwards shows that
    // the restore cleared it and did not merely filter out unknown ids.
    layerState(f.s()).collapsedGroupIDs.set({s.manifest.layers[group].id});
    viewportState(f.s()).viewport.modify([](CanvasViewport& v) { v.viewSize = {800, 600}; v.followsFit = false; v.zoom = 3; });

    restoreProject(f.s(), s, "/projects/A.lith");
    EXPECT_EQ(f.s().document()->layers.size(), s.manifest.layers.size());
    EXPECT_EQ(f.s().activeLayerID(), s.manifest.activeLayerID);
    EXPECT_EQ(projectFileState(f.s()).projectURL.get(), fs::path("/projects/A.lith"));
    EXPECT_TRUE(f.s().history().past().empty());
    EXPECT_FALSE(f.s().history().hasUnsavedChanges());
    EXPECT_TRUE(layerState(f.s()).collapsedGroupIDs->empty());
    EXPECT_TRUE(viewportState(f.s()).viewport->followsFit);

    // Closing removes the file location and the active layer together with the document, so that a
    // later save cannot go to the old package.
    closeDocument(f.s());
    EXPECT_FALSE(f.s().document());
    EXPECT_FALSE(projectFileState(f.s()).projectURL.get());
    EXPECT_FALSE(f.s().activeLayerID());
}

// Reloading replaces the document from disk but keeps the user's place in it: the zoom, and those
// collapsed, active and selected layers whose ids are still there.
TEST(ProjectSnapshots, ReloadKeepsTheViewAndWhatStillExists)
{
    SessionFixture f;
    reloadProject(f.s(), baseSnapshot());
    EXPECT_FALSE(f.s().document()) << "an untitled project is not reloaded";

    const ProjectSnapshot s = baseSnapshot();
    restoreProject(f.s(), s, "/projects/A.lith");
    const Uuid groupID = s.manifest.layers[group].id, insideID = s.manifest.layers[inside].id;
    // The random id belongs to no layer. It has to vanish in the reload, while the folder's id
    // stays.
    layerState(f.s()).collapsedGroupIDs.set({groupID, Uuid::random()});
    f.s().setActiveLayerID(insideID);
    f.s().target.selectedLayerIDs.set({insideID, s.manifest.layers[titleText].id, Uuid::random()});
    viewportState(f.s()).viewport.modify([](CanvasViewport& v) { v.zoom = 5; v.followsFit = false; });

    reloadProject(f.s(), s);
    // Still 5, where restoreProject would have gone back to fitting the canvas.
    EXPECT_EQ(viewportState(f.s()).viewport->zoom, 5);
    EXPECT_EQ(layerState(f.s()).collapsedGroupIDs.get(), UuidSet{groupID});
    EXPECT_EQ(f.s().activeLayerID(), insideID);
    EXPECT_EQ(f.s().target.selectedLayerIDs.get(), (UuidSet{insideID, s.manifest.layers[titleText].id}));

    // The active layer is gone on disk: the manifest's active layer wins.
    ProjectSnapshot without = s;
    // Takes out the record of the active layer, as if the package had been changed by another
    // program.
    without.manifest.layers.erase(without.manifest.layers.begin() + inside);
    reloadProject(f.s(), without);
    EXPECT_EQ(f.s().activeLayerID(), s.manifest.activeLayerID);
    // The selection falls back to the active layer alone, although the selected text layer still
    // exists.
    EXPECT_EQ(f.s().target.selectedLayerIDs.get(), UuidSet{*s.manifest.activeLayerID});
}

} // namespace
} // namespace lv
