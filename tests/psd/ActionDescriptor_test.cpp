#include "psd/ActionDescriptor.h"
#include "psd/PSDBuilder.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

using namespace lv::psd;
using namespace lv::psd::test;

namespace {

void key(Writer& w, const std::string& k)
{
    if (k.size() == 4) {
        w.u32(0);
    } else {
        w.u32(uint32_t(k.size()));
    }
    w.text(k);
}

void header(Writer& w, uint32_t items, bool versioned = true)
{
    if (versioned) w.u32(16);
    w.u32(1), w.u16(0); // class name: one NUL unit
    key(w, "null");
    w.u32(items);
}

void unicode(Writer& w, const std::u16string& s)
{
    w.u32(uint32_t(s.size()));
    for (char16_t c : s) w.u16(c);
}

std::optional<Descriptor> read(const ByteVector& bytes)
{
    int64_t position = 0;
    return readDescriptor(bytes, &position, true);
}

TEST(ActionDescriptor, ValueTypes)
{
    Writer w;
    header(w, 8);
    key(w, "Top "), w.text("doub"), w.f64(20);
    key(w, "warpStyle"), w.text("enum"), key(w, "warpStyle"), key(w, "warpArc");
    key(w, "Txt "), w.text("TEXT"), unicode(w, u"ab\0"s);
    key(w, "long"), w.text("long"), w.u32(0xFFFFFFFF);
    key(w, "comp"), w.text("comp"), w.u64(~0ull);
    key(w, "UntF"), w.text("UntF"), w.text("#Pxl"), w.f64(1.5);
    key(w, "list"), w.text("VlLs"), w.u32(2), w.text("bool"), w.u8(1), w.text("doub"), w.f64(3);
    key(w, "Objc"), w.text("Objc"), header(w, 1, false), key(w, "Left"), w.text("doub"), w.f64(10);
    auto d = read(w.bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(descriptorNumber(*d, "Top "), 20);
    EXPECT_EQ(d->at("warpStyle").enumeration()->value, "warpArc");
    EXPECT_EQ(*d->at("Txt ").text(), std::string("ab\0", 3));
    EXPECT_EQ(descriptorNumber(*d, "long"), -1);
    EXPECT_EQ(descriptorNumber(*d, "comp"), -1);
    EXPECT_EQ(descriptorNumber(*d, "UntF"), 1.5);
    EXPECT_EQ(d->at("list").list()->size(), 2u);
    EXPECT_EQ(descriptorNumber(*d->at("Objc").descriptor(), "Left"), 10);
    EXPECT_FALSE(descriptorNumber(*d, "Txt ")); // text is no number
}

TEST(ActionDescriptor, LookupsTrimKeysAndNeedFourFiniteSides)
{
    Descriptor d;
    d["Top"] = DescriptorValue{5.0};
    EXPECT_EQ(descriptorNumber(d, "Top "), 5);
    Descriptor r;
    r["Left"] = DescriptorValue{10.0}, r["Top "] = DescriptorValue{20.0}, r["Rght"] = DescriptorValue{110.0},
    r["Btom"] = DescriptorValue{70.0};
    d["bounds"] = DescriptorValue{r};
    EXPECT_EQ(descriptorRect(d, "bounds"), lv::gfx::Rect(10, 20, 100, 50));
    r["Btom"] = DescriptorValue{INFINITY};
    d["bounds"] = DescriptorValue{r};
    EXPECT_FALSE(descriptorRect(d, "bounds"));
}

TEST(ActionDescriptor, LimitsAndFailures)
{
    auto many = [](uint32_t n) {
        Writer w;
        header(w, n);
        for (uint32_t i = 0; i < n; ++i) key(w, "abcd"), w.text("bool"), w.u8(0);
        return w.bytes;
    };
    EXPECT_TRUE(read(many(10'000)));
    EXPECT_FALSE(read(many(10'001)));

    Writer unknown;
    header(unknown, 2);
    key(unknown, "list"), unknown.text("VlLs"), unknown.u32(3);
    for (int i = 0; i < 3; ++i) unknown.text("doub"), unknown.f64(i);
    key(unknown, "what"), unknown.text("????");
    EXPECT_FALSE(read(unknown.bytes));

    Writer truncated;
    header(truncated, 1);
    key(truncated, "doub"), truncated.text("doub"), truncated.u32(0);
    EXPECT_FALSE(read(truncated.bytes));

    // Nesting beyond the bound fails instead of exhausting the stack.
    auto nested = [](int depth) {
        Writer w;
        header(w, 1);
        for (int i = 0; i < depth; ++i) key(w, "Objc"), w.text("Objc"), header(w, 1, false);
        key(w, "last"), w.text("bool"), w.u8(0);
        return w.bytes;
    };
    EXPECT_TRUE(read(nested(maxDescriptorDepth)));
    EXPECT_FALSE(read(nested(maxDescriptorDepth + 1)));
    EXPECT_FALSE(read(nested(100'000)));
}

} // namespace
