/*
 * Checks the conversion of structs to JSON and back through field tables. Each table ties a key to
 * a member, with a codec where the member's type alone is not enough, and encode and decode both
 * work from that same table. The tests send a full tree through both directions, then break one
 * value at a time and compare the exact error text, which spells out the path to the bad value.
 */
#include "platform/base/JsonFields.h"

#include <gtest/gtest.h>

#include <limits>

namespace lv::json {
namespace {

enum class Mood { calm, wild };
// The table is given only parseMood; the text for writing comes from this function, so the two
// must use the same spellings.
std::string_view rawValue(Mood mood) { return mood == Mood::wild ? "Wild" : "Calm"; }
// Case matters: "wild" gives nullopt, which decode reports as an unknown value.
std::optional<Mood> parseMood(std::string_view raw)
{
    if (raw == "Calm") return Mood::calm;
    if (raw == "Wild") return Mood::wild;
    return std::nullopt;
}

struct Spot {
    double x = 0, y = 0;
    friend bool operator==(const Spot&, const Spot&) = default;
};

// `value` must be present when read, while `flag` may be missing because it is optional.
struct Leaf {
    double value = 0;
    std::optional<bool> flag;
    friend bool operator==(const Leaf&, const Leaf&) = default;
};

struct Tree {
    std::string name;
    Mood mood = Mood::calm;
    Uuid id;
    int64_t count = 0;
    uint32_t seed = 0;
    Spot at;
    std::vector<Leaf> leaves;
    std::vector<std::vector<Leaf>> grid;
    std::optional<Leaf> extra;
    std::optional<double> weight;
    friend bool operator==(const Tree&, const Tree&) = default;
};

// Must stand before treeFields, which uses it for leaves, grid and extra.
constexpr auto leafFields = table<Leaf>("the leaf",
    field("value", &Leaf::value),
    field("flag", &Leaf::flag));

// The order in pairOf is the order in the array: x first, then y. The table's name shows up in an
// error only when the root itself is wrong; deeper down the keys name the place.
constexpr auto treeFields = table<Tree>("the tree",
    field("name", &Tree::name),
    field("mood", &Tree::mood, enumeration(parseMood)),
    field("id", &Tree::id),
    field("count", &Tree::count),
    field("seed", &Tree::seed),
    field("at", &Tree::at, pairOf(&Spot::x, &Spot::y)),
    field("leaves", &Tree::leaves, arrayOf(object(leafFields))),
    field("grid", &Tree::grid, arrayOf(arrayOf(object(leafFields)))),
    field("extra", &Tree::extra, object(leafFields)),
    field("weight", &Tree::weight));

// Picks edge values: a negative count, the largest uint32_t as seed, a leaf without a flag and an
// empty first grid row. The fractions are exact in binary, so == holds after the round trip. The
// id is new on each call, so a test must keep the tree it compares with.
Tree fullTree()
{
    return {"oak", Mood::wild, Uuid::random(), -5, 4294967295u, {1.5, -2},
            {{1, true}, {2, std::nullopt}}, {{}, {{3, false}}}, Leaf{4, false}, 0.25};
}

TEST(JsonFields, RoundTripsOptionalKeysAndUnknownKeys)
{
    const Tree full = fullTree();
    const auto j = encode(full, treeFields);
    ASSERT_TRUE(j) << j.error();
    EXPECT_EQ((*j)["mood"], "Wild");
    EXPECT_EQ((*j)["id"], full.id.toString());
    EXPECT_EQ((*j)["at"], Json::array({1.5, -2.0}));
    EXPECT_FALSE((*j)["leaves"][1].contains("flag")) << "nothing writes no key";
    const auto back = decode(*j, treeFields);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, full);

    Json loose = *j;
    loose["extra"] = nullptr; // null reads as absent
    loose.erase("weight");    // so does a missing optional key
    loose["future"] = 1;      // keys the table does not list are ignored
    const auto looseBack = decode(loose, treeFields);
    ASSERT_TRUE(looseBack) << looseBack.error();
    EXPECT_FALSE(looseBack->extra || looseBack->weight);
}

TEST(JsonFields, ReadingErrorsNameTheWayDown)
{
    const Json good = *encode(fullTree(), treeFields);
    // A `value` of nullopt removes the key at `pointer`; otherwise it replaces what is there.
    struct Case { const char* pointer; std::optional<Json> value; const char* error; };
    // 18446744073709551615 is a whole number but too large for int64_t, hence "in range", unlike
    // 1.5. A bad element of a pair is reported under the pair's key, without an index.
    const Case cases[] = {
        {"/name", std::nullopt, "\"name\" is missing"},
        {"/name", 3, "\"name\" is not a string"},
        {"/mood", "wild", "\"mood\" has the unknown value \"wild\""},
        {"/id", "oak", "\"id\" is not a UUID"},
        {"/count", 1.5, "\"count\" is not an integer"},
        {"/count", 18446744073709551615ULL, "\"count\" is not an integer in range"},
        {"/seed", -1, "\"seed\" is not an integer within 0...4294967295"},
        {"/at", Json::array({1}), "\"at\" is not an array of two numbers"},
        {"/at/1", "2", "\"at\" is not a number"},
        {"/leaves", Json::object(), "\"leaves\" is not an array"},
        {"/leaves/0", 7, "\"leaves\"[0] is not an object"},
        {"/leaves/1/value", std::nullopt, "\"leaves\"[1] > \"value\" is missing"},
        {"/leaves/0/flag", 1, "\"leaves\"[0] > \"flag\" is not a Boolean"},
        {"/grid/1/0/value", true, "\"grid\"[1][0] > \"value\" is not a number"},
        {"/grid/0", 1, "\"grid\"[0] is not an array"},
        {"/extra", Json::array(), "\"extra\" is not an object"},
        {"/extra/value", std::nullopt, "\"extra\" > \"value\" is missing"},
        {"/weight", "heavy", "\"weight\" is not a number"},
    };
    for (const Case& c : cases) {
        // Each case starts from an intact copy, so its one change is the only possible cause of
        // the error.
        Json j = good;
        const Json::json_pointer pointer(c.pointer);
        if (c.value) j[pointer] = *c.value;
        else j[pointer.parent_pointer()].erase(pointer.back());
        const auto r = decode(j, treeFields);
        ASSERT_FALSE(r) << c.pointer;
        EXPECT_EQ(r.error(), c.error) << c.pointer;
    }
    EXPECT_EQ(decode(Json::array(), treeFields).error(), "the tree is not an object");
}

// JSON has no notation for NaN or infinity, so encode must fail instead of writing something that
// could not be read back.
TEST(JsonFields, WritingRefusesNumbersThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // `spoil` is a plain function pointer, so its lambdas cannot capture and get the value as an
    // argument. They reach into `extra`, leaves[1] and grid[1][0], which fullTree must therefore
    // fill.
    struct Case { const char* error; void (*spoil)(Tree&, double); double value; };
    const Case cases[] = {
        {"\"weight\" is not a finite number", [](Tree& t, double v) { t.weight = v; }, nan},
        {"\"at\" is not a finite number", [](Tree& t, double v) { t.at.y = v; }, -inf},
        {"\"extra\" > \"value\" is not a finite number", [](Tree& t, double v) { t.extra->value = v; }, inf},
        {"\"leaves\"[1] > \"value\" is not a finite number", [](Tree& t, double v) { t.leaves[1].value = v; }, nan},
        {"\"grid\"[1][0] > \"value\" is not a finite number", [](Tree& t, double v) { t.grid[1][0].value = v; }, inf},
    };
    for (const Case& c : cases) {
        Tree tree = fullTree();
        c.spoil(tree, c.value);
        const auto j = encode(tree, treeFields);
        ASSERT_FALSE(j) << c.error;
        EXPECT_EQ(j.error(), c.error);
    }
}

} // namespace
} // namespace lv::json
