/*
 * Checks how a flat list of layers, linked into a tree by nothing but parentID, is ordered,
 * validated, drawn and listed. Small helpers build such lists, and the tests feed them either to
 * calls that work on layers and documents or, through projectRecord, to calls that work on saved
 * records. A folder has to exist before a layer is put inside it, because the link is a copy of
 * the folder's id. The array runs from bottom to top, and the depth tests turn on a limit of 64
 * enclosing folders.
 */
#include "model/LayerHierarchy.h"
#include "model/LayerOrder.h"
#include "ModelFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace lv {
namespace {

using test::makeDocument;
using test::makeFolder;
using test::makeLayer;

// Works on a copy, so the layer passed in stays at its old level, and the copy keeps its id.
// Nothing but folder.id is read: hiding the folder later needs no second call.
ImageLayer inside(ImageLayer layer, const ImageLayer& folder)
{
    layer.parentID = folder.id;
    return layer;
}

std::vector<std::string> names(const std::vector<Uuid>& ids, const std::vector<ImageLayer>& layers)
{
    std::vector<std::string> out;
    for (const Uuid& id : ids)
        for (const ImageLayer& l : layers)
            if (l.id == id) out.push_back(l.name);
    return out;
}

// `folders` nested folders, the innermost holding a leaf layer when `leaf`.
std::vector<ImageLayer> chain(int folders, bool leaf)
{
    std::vector<ImageLayer> layers;
    for (int i = 0; i < folders; ++i) {
        std::string name = "F";
        name += std::to_string(i);
        ImageLayer folder = makeFolder(name);
        // The new folder is not in the list yet, so back() is still the one that must enclose it;
        // pushing first would make the folder its own parent.
        if (i > 0) folder.parentID = layers.back().id;
        layers.push_back(folder);
    }
    // With no folders the list is empty and back() must not be called, hence the plain leaf.
    // chain(64, true) gives F0 to F63 at depths 0 to 63 and the leaf at depth 64, 65 layers in
    // all.
    if (leaf) layers.push_back(folders > 0 ? inside(makeLayer("leaf"), layers.back()) : makeLayer("leaf"));
    return layers;
}

std::vector<ProjectLayerRecord> records(const std::vector<ImageLayer>& layers)
{
    std::vector<ProjectLayerRecord> out;
    for (const ImageLayer& l : layers) out.push_back(projectRecord(l));
    return out;
}

TEST(LayerOrder, EmptyArrayResolvesToNothing)
{
    const auto r = LayerOrder::walk({});
    EXPECT_TRUE(r.order.empty() && r.visibleIDs.empty() && r.visibleLeafIDs.empty());
    EXPECT_TRUE(makeDocument().visibleLayers().empty());
    EXPECT_TRUE(LayerHierarchy::hierarchyEntries(nullptr, {}).empty());
}

// The walk takes A, F and G in array order and goes into a folder before its next sibling: B after
// F, C and D after G. O is left out because its parent is not in the list, and N because its
// parent A is no folder. Hidden F hides B, and C is hidden itself, which leaves A and D as visible
// leaves.
TEST(LayerOrder, TreeOrderVisibilityAndUnreachableLayers)
{
    const ImageLayer a = makeLayer("A");
    ImageLayer f = makeFolder("F");
    f.isVisible = false;
    const ImageLayer g = makeFolder("G");
    ImageLayer c = inside(makeLayer("C"), g);
    c.isVisible = false;
    ImageLayer orphan = makeLayer("O");
    orphan.parentID = Uuid::random();
    // Children before their folders in the array: only parentID counts.
    const std::vector<ImageLayer> layers = {inside(makeLayer("B"), f), a, c, f, orphan, g,
                                            inside(makeLayer("D"), g), inside(makeLayer("N"), a)};

    const auto r = LayerOrder::walk(layers);
    EXPECT_EQ(names(r.order, layers), (std::vector<std::string>{"A", "F", "B", "G", "C", "D"}));
    EXPECT_EQ(names(r.visibleLeafIDs, layers), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(r.visibleIDs, (std::unordered_set<Uuid>{a.id, g.id, layers[6].id}));

    const CanvasDocument doc = makeDocument(layers);
    const auto drawn = doc.visibleLayers();
    ASSERT_EQ(drawn.size(), 2u);
    // Addresses are compared: visibleLayers points into doc.layers and does not copy, so the
    // result is good only while that vector stays as it is.
    EXPECT_EQ(drawn[0], &doc.layers[1]);
    EXPECT_EQ(drawn[1], &doc.layers[6]);
}

TEST(LayerOrder, MemoAnswersWhileOrderAndVisibilityAreUnchanged)
{
    CanvasDocument doc = makeDocument({makeLayer("A"), makeLayer("B")});
    const auto first = LayerOrder::resolve(doc);
    doc.layers[0].name = "renamed";
    doc.layers[1].opacity = 0.3;
    EXPECT_EQ(LayerOrder::resolve(doc), first);
    doc.layers[1].isVisible = false;
    const auto hidden = LayerOrder::resolve(doc);
    EXPECT_NE(hidden, first);
    EXPECT_EQ(hidden->visibleLeafIDs.size(), 1u);
}

// Documents in different tabs must not evict each other's walk; an edit's
// copy of a document keeps it while the order stays.
TEST(LayerOrder, EachDocumentLineageKeepsItsOwnMemo)
{
    const CanvasDocument one = makeDocument({makeLayer("A")});
    const CanvasDocument two = makeDocument({makeLayer("A"), makeFolder("F")});
    const auto first = LayerOrder::resolve(one);
    EXPECT_EQ(LayerOrder::resolve(two)->order.size(), 2u);
    EXPECT_EQ(LayerOrder::resolve(one), first);

    // The copy is taken after `one` was resolved, so it starts with that document's walk, and a
    // rename gives no reason to replace it.
    CanvasDocument edited = one;
    edited.layers[0].name = "renamed";
    EXPECT_EQ(LayerOrder::resolve(edited), first);
    EXPECT_EQ(edited, edited) << "the memo is no part of the value";
    EXPECT_NE(edited, one);
}

TEST(LayerOrder, ConcurrentCallersEachGetTheirOwnTreesResult)
{
    const std::vector<ImageLayer> one = {makeLayer("A")};
    const std::vector<ImageLayer> two = {makeLayer("A"), makeLayer("B")};
    // All four threads share this memo. Since (i + t) % 2 picks the list, even and odd t want
    // different trees in the same round: at i = 0, thread 0 asks for `two` and thread 1 for `one`.
    LayerOrderMemo memo;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const auto& layers = (i + t) % 2 ? one : two;
                // The order holds one id per layer here, so its size, 1 or 2, tells which tree the
                // answer was made for.
                if (memo.resolve(layers)->order.size() != layers.size()) ++wrong;
            }
        });
    // Joining comes before the count is read and before the locals the threads use by reference
    // are destroyed; a std::thread destroyed while still joinable would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(LayerOrder, WalksReachDepth64AndNoDeeper)
{
    const auto deepest = chain(64, true);
    auto r = LayerOrder::walk(deepest);
    EXPECT_EQ(r.order.size(), 65u);
    EXPECT_EQ(r.visibleLeafIDs, std::vector<Uuid>{deepest.back().id});
    EXPECT_EQ(LayerHierarchy::hierarchyEntries(&(const CanvasDocument&)makeDocument(deepest), {}).size(), 65u);

    // Folders now take depths 0 to 64, which again gives 65 ids, so the count alone does not tell
    // this tree from the last one; the empty leaf list does.
    const auto tooDeep = chain(65, true);
    r = LayerOrder::walk(tooDeep);
    EXPECT_EQ(r.order.size(), 65u); // the leaf at depth 65 is never reached
    EXPECT_TRUE(r.visibleLeafIDs.empty());
}

TEST(LayerHierarchy, ValidationOfTreesAndLimits)
{
    struct Case { const char* what; std::function<std::vector<ProjectLayerRecord>()> make; bool valid; };
    // A folder may be nested one level less deep than a layer: the innermost folder of chain(64,
    // false) has 63 folders around it and passes, that of chain(65, false) has 64 and fails, while
    // a layer in 64 folders is still accepted.
    const Case cases[] = {
        {"empty", [] { return std::vector<ProjectLayerRecord>{}; }, true},
        {"layer inside 64 folders", [] { return records(chain(64, true)); }, true},
        {"layer inside 65 folders", [] { return records(chain(65, true)); }, false},
        {"folder inside 63 folders", [] { return records(chain(64, false)); }, true},
        {"folder inside 64 folders", [] { return records(chain(65, false)); }, false},
        {"same id twice",
         [] {
             auto r = records({makeLayer("A"), makeLayer("B")});
             r[1].id = r[0].id;
             return r;
         },
         false},
        {"folder with an image file",
         [] {
             auto r = records({makeFolder()});
             r[0].imageFile = layerImageFileName(r[0].id);
             return r;
         },
         false},
        {"own parent",
         [] {
             auto r = records({makeFolder()});
             r[0].parentID = r[0].id;
             return r;
         },
         false},
        {"two folders each other's parent",
         [] {
             auto r = records({makeFolder("F"), makeFolder("G")});
             r[0].parentID = r[1].id;
             r[1].parentID = r[0].id;
             return r;
         },
         false},
        {"missing parent",
         [] {
             auto r = records({makeLayer()});
             r[0].parentID = Uuid::random();
             return r;
         },
         false},
        {"parent is not a folder",
         [] {
             auto r = records({makeLayer("A"), makeLayer("B")});
             r[1].parentID = r[0].id;
             return r;
         },
         false},
        {"absent isGroup counts as no folder",
         [] {
             auto r = records({makeFolder("F"), makeLayer("B")});
             r[0].isGroup.reset();
             r[1].parentID = r[0].id;
             return r;
         },
         false},
    };
    for (const Case& c : cases) {
        const auto result = LayerHierarchy::validate(c.make());
        EXPECT_EQ(result.has_value(), c.valid) << c.what;
        if (!result) {
            EXPECT_FALSE(result.error().message.empty()) << c.what;
        }
    }
}

// Panel rows go the other way from the array: the last layer comes first, and a folder's row
// stands above its contents. With F holding A and B the rows are F, B, A.
TEST(LayerHierarchy, PanelRowsRunFromTheTopAndHideCollapsedContents)
{
    ImageLayer f = makeFolder("F");
    const std::vector<ImageLayer> flat = {makeLayer("A"), makeLayer("B")};
    auto rows = LayerHierarchy::hierarchyEntries(&(const CanvasDocument&)makeDocument(flat), {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].layer.name, "B");
    EXPECT_EQ(rows[1].layer.name, "A");

    f.isVisible = false;
    const CanvasDocument doc = makeDocument({inside(flat[0], f), inside(flat[1], f), f});
    rows = LayerHierarchy::hierarchyEntries(&doc, {});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].layer.name, "F");
    EXPECT_EQ(rows[1].layer.name, "B");
    EXPECT_EQ(rows[1].depth, 1);
    EXPECT_FALSE(rows[1].visible); // inside a hidden folder

    rows = LayerHierarchy::hierarchyEntries(&doc, {f.id});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].layer.name, "F");
    EXPECT_EQ(rows[0].depth, 0);
}

TEST(LayerHierarchy, FlattenKeepsTheDrawnRecordsBottomFirst)
{
    ImageLayer hidden = makeFolder("Hidden");
    hidden.isVisible = false;
    const ImageLayer shown = makeFolder("Shown");
    const std::vector<ImageLayer> layers = {makeLayer("A"), inside(makeLayer("X"), hidden), hidden, shown,
                                            inside(makeLayer("B"), shown), inside(makeLayer("C"), shown)};
    std::vector<std::string> drawn;
    for (const auto& r : LayerHierarchy::flatten(records(layers))) drawn.push_back(r.name);
    EXPECT_EQ(drawn, (std::vector<std::string>{"A", "B", "C"}));
}

// The product is 0.8 × 0.5 × 0.5 = 0.2, whether the parents are looked up in a map of layers or in
// a chain keyed by id.
TEST(LayerHierarchy, EffectiveOpacityMultipliesThroughFolders)
{
    ImageLayer outer = makeFolder("outer");
    outer.opacity = 0.8;
    ImageLayer inner = inside(makeFolder("inner"), outer);
    inner.opacity = 0.5;
    ImageLayer layer = inside(makeLayer(), inner);
    layer.opacity = 0.5;
    const std::vector<ImageLayer> layers = {outer, inner, layer};

    EXPECT_DOUBLE_EQ(LayerHierarchy::effectiveOpacity(layer, makeLayerMap(layers)), 0.2);
    OpacityChain chain;
    for (const ImageLayer& l : layers) chain.insert(opacityChainEntry(l));
    EXPECT_DOUBLE_EQ(LayerHierarchy::effectiveOpacity(layer.id, chain), 0.2);
    // A parent missing from the map ends the walk with the product so far.
    EXPECT_DOUBLE_EQ(LayerHierarchy::effectiveOpacity(layer, makeLayerMap({inner, layer})), 0.25);

    // An unset opacity counts as 1. The inner folder also loses its parent link, so the walk ends
    // there with 1 × 1.
    auto recs = records({inner, layer});
    recs[0].parentID.reset();
    recs[0].opacity.reset();
    recs[1].opacity.reset();
    EXPECT_EQ(LayerHierarchy::effectiveOpacity(recs[1], makeRecordMap(recs)), 1);
}

TEST(ProjectLayerRecord, MapsStructureAndAppearanceOnly)
{
    ImageLayer layer = makeLayer("Painted");
    layer.opacity = 0.25;
    layer.blendMode = LayerBlendMode::hardMix;
    layer.maskSourceID = Uuid::random();
    layer.mask = LayerMask{test::makeAsset(2, 2, "Layer Mask"), false, layer.transform, true};
    layer.adjustment = LayerAdjustment{};
    layer.effects = LayerEffects{};
    layer.text = LayerText{};
    layer.shape = LayerShape{};

    const ProjectLayerRecord r = projectRecord(layer);
    const std::string upper = layer.id.toString();
    EXPECT_EQ(r.imageFile, upper + ".png");
    EXPECT_EQ(r.maskFile, upper + ".mask.png");
    // The record's flags are optional, and an unset one is not equal to false, so a disabled mask
    // must be written out.
    EXPECT_EQ(r.maskEnabled, false);
    EXPECT_EQ(r.maskLinked, true);
    EXPECT_EQ(r.maskPlacement, layer.transform);
    EXPECT_EQ(r.opacity, 0.25);
    EXPECT_EQ(r.blendMode, LayerBlendMode::hardMix);
    EXPECT_EQ(r.maskSourceID, layer.maskSourceID);
    EXPECT_TRUE(r.adjustment);
    EXPECT_FALSE(r.effects || r.text || r.shape);

    const ProjectLayerRecord folder = projectRecord(makeFolder());
    EXPECT_FALSE(folder.imageFile || folder.maskFile || folder.maskEnabled || folder.maskLinked ||
                 folder.maskPlacement);
    EXPECT_EQ(folder.isGroup, true);
    EXPECT_EQ(folder.opacity, 1.0);
    EXPECT_EQ(folder.blendMode, LayerBlendMode::normal);
}

TEST(LayerHierarchy, WalksUpAndDownTheTree)
{
    const ImageLayer outer = makeFolder("outer");
    const ImageLayer inner = inside(makeFolder("inner"), outer);
    const ImageLayer leaf = inside(makeLayer("leaf"), inner);
    const ImageLayer top = makeLayer("top");
    const std::vector<ImageLayer> layers = {outer, inner, leaf, top};
    const LayerMap map = makeLayerMap(layers);

    EXPECT_EQ(LayerHierarchy::descendantLayerIDs(layers, outer.id), (std::unordered_set<Uuid>{inner.id, leaf.id}));
    EXPECT_TRUE(LayerHierarchy::descendantLayerIDs(layers, leaf.id).empty());
    EXPECT_TRUE(LayerHierarchy::descendantLayerIDs(layers, Uuid::random()).empty());

    using Ids = std::vector<std::optional<Uuid>>;
    // Ancestors come nearest first and end with nullopt, which stands for the top level. An
    // unknown id yields that end mark alone. With just the leaf in the map, inner's id is still
    // listed, since it is read from the leaf, but outer can't be found from there.
    EXPECT_EQ(LayerHierarchy::ancestorIDs(leaf.id, map), (Ids{inner.id, outer.id, std::nullopt}));
    EXPECT_EQ(LayerHierarchy::ancestorIDs(Uuid::random(), map), (Ids{std::nullopt}));
    EXPECT_EQ(LayerHierarchy::ancestorIDs(leaf.id, makeLayerMap({leaf})), (Ids{inner.id, std::nullopt}));

    // The answer is the layer itself or the ancestor of it that lies directly in the container,
    // nullopt being the top level: for the leaf that is outer at the top and inner within outer.
    EXPECT_EQ(LayerHierarchy::childContaining(top.id, map, std::nullopt), top.id);
    EXPECT_EQ(LayerHierarchy::childContaining(leaf.id, map, std::nullopt), outer.id);
    EXPECT_EQ(LayerHierarchy::childContaining(leaf.id, map, outer.id), inner.id);

    EXPECT_EQ(LayerHierarchy::outermostIDs({leaf.id, inner.id, top.id}, map),
              (std::unordered_set<Uuid>{inner.id, top.id}));
}

// F and G are each other's parent, so a walk that merely follows links would never stop. Neither
// hangs from the top level, which is why the walk from there finds nothing.
TEST(LayerHierarchy, LoopedParentLinksEndEveryWalk)
{
    ImageLayer f = makeFolder("F"), g = makeFolder("G");
    f.parentID = g.id;
    g.parentID = f.id;
    const std::vector<ImageLayer> layers = {f, g, inside(makeLayer(), f)};
    const LayerMap map = makeLayerMap(layers);
    EXPECT_EQ(LayerHierarchy::descendantLayerIDs(layers, f.id).size(), 3u); // g, the layer, and f via g
    EXPECT_LE(LayerHierarchy::ancestorIDs(layers[2].id, map).size(), layers.size() + 2);
    (void)LayerHierarchy::childContaining(layers[2].id, map, std::nullopt);
    EXPECT_TRUE(LayerOrder::walk(layers).order.empty());
    EXPECT_DOUBLE_EQ(LayerHierarchy::effectiveOpacity(layers[2], map), 1);
}

} // namespace
} // namespace lv
