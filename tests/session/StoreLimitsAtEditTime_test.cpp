#include "model/DocumentLimits.h"
#include "support/SessionFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace lv {
namespace {

using test::makeLayer;
using test::SessionFixture;

void addGuides(EditorSession& s, size_t count)
{
    s.recordChange("New Guide", [&] {
        s.updateDocument([&](CanvasDocument& d) {
            for (size_t i = 0; i < count; ++i) d.guides.push_back(CanvasGuide{Uuid::random(), {}, double(i)});
        });
    });
}

TEST(StoreLimitsAtEditTime, AnEditThatWouldMakeAnUnsavableDocumentIsTakenBack)
{
    SessionFixture f;
    f.open({makeLayer("A")});
    addGuides(f.s(), 1000);
    EXPECT_EQ(f.s().document()->guides.size(), 1000u);
    EXPECT_FALSE(f.s().notices.editRefusal.get());

    const auto before = *f.s().document();
    const size_t steps = f.s().history().past().size();
    addGuides(f.s(), 1);
    EXPECT_EQ(*f.s().document(), before);
    EXPECT_EQ(f.s().history().past().size(), steps) << "nothing recorded";
    EXPECT_EQ(f.s().notices.editRefusal.get(), storeLimitMessage(StoreLimit::guideCount, 1));

    f.s().recordChange("Rename Layer", [&] {
        f.s().updateDocument([](CanvasDocument& d) { d.layers[0].name = std::string(maxLayerNameBytes + 1, 'x'); });
    });
    EXPECT_EQ(f.s().document()->layers[0].name, "A");
}

TEST(StoreLimitsAtEditTime, ADocumentOverALimitMayStillBeEditedInOtherWays)
{
    SessionFixture f;
    f.open({makeLayer("A")});
    f.s().project.document.modify([](std::optional<CanvasDocument>& d) { d->guides.resize(1001); });
    f.s().recordChange("Rename Layer", [&] {
        f.s().updateDocument([](CanvasDocument& d) { d.layers[0].name = "B"; });
    });
    EXPECT_EQ(f.s().document()->layers[0].name, "B");
    EXPECT_FALSE(f.s().notices.editRefusal.get());
}

} // namespace
} // namespace lv
