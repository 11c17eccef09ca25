// Packages read and written by the store: one generated base package and a
// table of changes to it, each with the error a load must give; packages
// written by the store checked with real tools; replacing a package whole.

#include "PackageTestSupport.h"

#include "platform/codec/ImageCodec.h"
#include "project/ImageExporter.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

namespace lv {
namespace {

using namespace test;
using Code = ProjectError::Code;
using nlohmann::json;

// A copy of the base package with its manifest in parsed form. A row changes either the parsed
// manifest, which the test writes out afterwards, or the files on disk.
struct Package {
    fs::path path;
    json manifest;
    // A row that removes, links or writes the file has to set this; otherwise the test would write
    // the parsed manifest over the row's change.
    bool manifestWritten = false; // the row wrote manifest.json itself

    // Refers into manifest, so an assignment through it changes what will be written. Adding a
    // record to the layers may move them and leave the reference dangling.
    json& record(BaseRecord index) { return manifest["layers"][static_cast<size_t>(index)]; }
    // Built from the record's present file name, so a row that changes the name has to fetch the
    // old path first. A record without a picture makes the conversion to a string throw.
    fs::path imagePath(BaseRecord index) { return path / "images" / record(index)["imageFile"].get<std::string>(); }
    fs::path maskPath(BaseRecord index) { return path / "images" / record(index)["maskFile"].get<std::string>(); }
};

// Drops what a version does not allow yet.
void downgrade(json& m, int version)
{
    // The numbers below are the first versions that allow a field. Version 9, for instance, loses
    // font runs (11) and colour runs (10) but keeps guides (8).
    m["version"] = version;
    for (json& r : m["layers"]) {
        if (r.contains("text") && version < 11) r["text"].erase("fontRuns");
        if (r.contains("text") && version < 10) r["text"].erase("colorRuns");
        if (r.value("isGroup", false) && version < 8) r["opacity"] = 1;
        if (version < 7) r.erase("adjustment");
        if (version < 5) r.erase("maskSourceID");
        if (version < 4)
            for (const char* key : {"maskFile", "maskEnabled", "maskLinked", "maskPlacement"}) r.erase(key);
        // Sets the two values to their defaults instead of removing them; a version 2 manifest may
        // hold them as long as they say nothing new, as the rows for rule 6.6 show.
        if (version < 3) r["opacity"] = 1, r["blendMode"] = "Normal";
        // Without these fields the folder becomes a plain record and the layers inside it move to
        // the top level.
        if (version < 2) r.erase("parentID"), r.erase("isGroup");
    }
    if (version < 8) m.erase("guides");
}

// A PNG made by ImageMagick from one of the package's pictures.
void convertPicture(const fs::path& picture, const std::string& options, const std::string& format)
{
    // The name ends in .made, so ImageMagick has to be told the format by its prefix. The rename
    // then puts the result under the old name, which is how a JPEG comes to be called .png.
    const fs::path made = picture.string() + ".made";
    run("convert " + quoted(picture) + " " + options + " " + format + ":" + quoted(made));
    ASSERT_TRUE(fs::exists(made)) << "convert " << options;
    fs::rename(made, picture);
}

// The CRC-32 that PNG chunks carry: it starts with all bits set, takes the lowest bit first and is
// complemented at the end.
uint32_t crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Subtracting the lowest bit from 0 gives either no bits or all of them, so the constant
        // is applied just when a 1 is shifted out, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// An animation control chunk after the header, as animated PNGs carry.
void makeAnimated(const fs::path& picture)
{
    std::vector<uint8_t> bytes = readFile(picture);
    std::vector<uint8_t> chunk = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0, 0, 2, 0, 0, 0, 0};
    // The checksum covers the chunk's type and its 8 data bytes, 12 in all, but not the 4 length
    // bytes in front.
    const uint32_t crc = crc32(chunk.data() + 4, 12);
    // PNG stores numbers with the highest byte first, so the shifts run 24, 16, 8, 0.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
    // 8 bytes of signature and a header chunk of 4 + 4 + 13 + 4 = 25 bytes make 33, the place
    // right behind the header.
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
    writeFile(picture, std::string(bytes.begin(), bytes.end()));
}

// Brings the manifest to an exact size with spaces after the closing brace. JSON allows them
// there, so the content stays valid and the size alone decides.
void padManifest(Package& p, size_t total)
{
    std::string text = p.manifest.dump(2);
    ASSERT_LE(text.size(), total);
    text.append(total - text.size(), ' ');
    writeFile(p.path / "manifest.json", text);
    p.manifestWritten = true;
}

// Counts the arrays: nested(1) is an empty one. The manifest object that holds the value is a
// level of its own, so nested(63) makes a manifest 64 deep.
json nested(int depth)
{
    json value = json::array();
    for (int i = 1; i < depth; ++i) value = json::array({value});
    return value;
}

// One change to the base package and the result its load must give. Rows name the load's error
// code and not its wording.
struct Row {
    const char* name;
    std::function<void(Package&)> edit;
    std::optional<Code> expected; // nothing: the package loads
    // Compared just when a version error is expected; it is the version the manifest claims, which
    // the error has to carry for its message.
    int64_t declaredVersion = 0;
    // High enough to stay out of the way of the other rules. The two rows about the budget set it
    // to the base package's 3 × 3,072 + 768 = 9,984 pixels and to one less.
    int64_t budget = 1'000'000'000;
};

// Pixels of the base package: layer pictures 64 × 48 + 32 × 24 + 64 × 48 +
// 64 × 48, one mask of 64 × 48.
constexpr int64_t basePicturePixels = 3 * 64 * 48 + 32 * 24;

std::vector<Row> rows()
{
    // Downgrades first and edits second. The other way round the downgrade to version 9 would
    // remove the colour runs the row had just added, and the forbidden field would not reach the
    // loader.
    const auto at = [](int version, std::function<void(Package&)> then = {}) {
        return [version, then](Package& p) {
            downgrade(p.manifest, version);
            if (then) then(p);
        };
    };
    return {
        {"the base package", [](Package&) {}, std::nullopt},
        // Pictures.
        {"an animated PNG", [](Package& p) { makeAnimated(p.imagePath(background)); }, Code::missingImage},
        {"a PNG of 16 bits per sample", [](Package& p) { convertPicture(p.imagePath(inside), "-depth 16", "PNG64"); }, Code::missingImage},
        {"a JPEG named .png", [](Package& p) { convertPicture(p.imagePath(titleText), "-quality 90", "JPEG"); }, Code::missingImage},
        {"a truncated PNG", [](Package& p) { fs::resize_file(p.imagePath(clipped), 200); }, Code::missingImage},
        {"an RGB mask", [](Package& p) { convertPicture(p.maskPath(background), "-type TrueColor", "PNG24"); }, Code::invalid},
        {"a palette picture from ImageMagick", [](Package& p) { convertPicture(p.imagePath(inside), "-colors 64", "PNG8"); }, std::nullopt},
        {"an interlaced gray picture from ImageMagick", [](Package& p) { convertPicture(p.imagePath(titleText), "-colorspace Gray -interlace PNG", "PNG"); }, std::nullopt},
        {"a picture 30,001 pixels wide", [](Package& p) {
             // A real, valid PNG of 30,001 × 1 pixels: far below the pixel budget, so it is the
             // width alone that exceeds a limit.
             const auto png = codec::encodePng(patternImage(30001, 1, 1)->pixels(), {});
             writeFile(p.imagePath(clipped), std::string(png->begin(), png->end()));
         }, Code::tooLarge},
        {"layer pixels one over the budget", [](Package&) {}, Code::tooLarge, 0, basePicturePixels - 1},
        {"layer pixels at the budget, masks counted apart", [](Package&) {}, std::nullopt, 0, basePicturePixels},
        // Files and links.
        {"a picture linked to another inside the package", [](Package& p) {
             fs::remove(p.imagePath(clipped));
             // A link's target is resolved from the folder holding the link, so the bare file name
             // leads to the neighbouring picture in images.
             fs::create_symlink(p.imagePath(titleText).filename(), p.imagePath(clipped));
         }, Code::tooLarge},
        // A link that leads out of the package is `invalid` before any size
        // rule; one that stays inside is `tooLarge`. Nothing outside is read.
        {"a picture linked to /dev/zero", [](Package& p) {
             fs::remove(p.imagePath(clipped));
             fs::create_symlink("/dev/zero", p.imagePath(clipped));
         }, Code::invalid},
        {"a picture linked to a PNG outside the package", [](Package& p) {
             // The picture moves out unharmed and the link leads to it, so nothing but its place
             // can be the reason for the refusal.
             fs::rename(p.imagePath(clipped), p.path.parent_path() / "outside.png");
             fs::create_symlink(p.path.parent_path() / "outside.png", p.imagePath(clipped));
         }, Code::invalid},
        {"a picture linked by a relative path through a link inside to a PNG outside", [](Package& p) {
             fs::rename(p.imagePath(clipped), p.path.parent_path() / "outside.png");
             // Two steps up from images is the folder beside the package. The picture's own link
             // names a file inside, so following just one link would not reveal that the chain
             // ends outside.
             fs::create_symlink("../../outside.png", p.path / "images" / "relay.png");
             fs::create_symlink("relay.png", p.imagePath(clipped));
         }, Code::invalid},
        {"a picture linked to a missing file outside the package", [](Package& p) {
             fs::remove(p.imagePath(clipped));
             // Leading outside is reported before the missing target is: the code is invalid,
             // where a picture that is simply absent gives file.
             fs::create_symlink("../../nowhere.png", p.imagePath(clipped));
         }, Code::invalid},
        {"a picture that is a FIFO", [](Package& p) {
             fs::remove(p.imagePath(clipped));
             // Reading a FIFO nobody writes to would block the load for good, so the refusal has
             // to come from the file type.
             ASSERT_EQ(::mkfifo(p.imagePath(clipped).c_str(), 0644), 0);
         }, Code::tooLarge},
        {"an images folder that is a link", [](Package& p) {
             // The moved folder still holds every picture, so a loader that followed the link
             // would find nothing missing.
             fs::rename(p.path / "images", p.path.parent_path() / "elsewhere");
             fs::create_symlink(p.path.parent_path() / "elsewhere", p.path / "images");
         }, Code::invalid},
        {"a missing picture", [](Package& p) { fs::remove(p.imagePath(titleText)); }, Code::file},
        {"a missing manifest", [](Package& p) { fs::remove(p.path / "manifest.json"); p.manifestWritten = true; }, Code::file},
        {"a manifest linked to /dev/zero", [](Package& p) {
             fs::remove(p.path / "manifest.json");
             fs::create_symlink("/dev/zero", p.path / "manifest.json");
             p.manifestWritten = true;
         }, Code::invalid},
        {"a manifest linked to another file inside the package", [](Package& p) {
             // Written out first so that the link's target is a complete, valid manifest; the link
             // alone is then what gets refused.
             writeManifestJson(p.path, p.manifest);
             fs::rename(p.path / "manifest.json", p.path / "images" / "manifest.json");
             fs::create_symlink("images/manifest.json", p.path / "manifest.json");
             p.manifestWritten = true;
         }, Code::tooLarge},
        {"a plain file instead of a package", [](Package& p) {
             fs::remove_all(p.path);
             writeFile(p.path, "not a package");
             p.manifestWritten = true;
         }, Code::invalid},
        {"a manifest of 4,194,304 bytes", [](Package& p) { padManifest(p, 4'194'304); }, std::nullopt},
        {"a manifest of 4,194,305 bytes", [](Package& p) { padManifest(p, 4'194'305); }, Code::tooLarge},
        {"a manifest nested 65 deep", [](Package& p) { p.manifest["extra"] = nested(65); }, Code::invalid},
        {"a manifest nested 64 deep", [](Package& p) { p.manifest["extra"] = nested(63); }, std::nullopt},
        {"a number beyond a double", [](Package& p) {
             std::string text = p.manifest.dump();
             // Added as text because a json number is held as a double, which cannot represent
             // 1e400. The last character of the dump is the closing brace, so the insertion goes
             // just before it.
             text.insert(text.size() - 1, ",\"extra\":1e400");
             writeFile(p.path / "manifest.json", text);
             p.manifestWritten = true;
         }, Code::invalid},
        {"malformed JSON", [](Package& p) { writeFile(p.path / "manifest.json", "{\"format\":"); p.manifestWritten = true; }, Code::invalid},
        {"file names in lower case", [](Package& p) {
             // Fetched while the record still has the old name. The file is renamed along with the
             // record, so the picture can be found and its spelling is the one thing wrong.
             const fs::path upper = p.imagePath(titleText);
             std::string name = p.record(titleText)["imageFile"];
             for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             p.record(titleText)["imageFile"] = name;
             fs::rename(upper, p.path / "images" / name);
         }, Code::invalid},
        {"a file name leading out of the package", [](Package& p) { p.record(titleText)["imageFile"] = "../manifest.json"; }, Code::invalid},
        {"a null where a string is due", [](Package& p) { p.record(titleText)["name"] = nullptr; }, Code::invalid},
        // The rules, in their order, each at its boundary.
        {"1. another format", [](Package& p) { p.manifest["format"] = "com.lithovanta.projects"; }, Code::invalid},
        {"2. version 12", [](Package& p) { p.manifest["version"] = 12; }, Code::version, 12},
        {"2. version 0", [](Package& p) { p.manifest["version"] = 0; }, Code::version, 0},
        {"3. another colour space", [](Package& p) { p.manifest["colorSpace"] = "Display P3"; }, Code::invalid},
        {"4. resolution 9600", [](Package& p) { p.manifest["resolution"] = 9600; }, std::nullopt},
        {"4. resolution 9600.5", [](Package& p) { p.manifest["resolution"] = 9600.5; }, Code::invalid},
        {"4. resolution 0.99", [](Package& p) { p.manifest["resolution"] = 0.99; }, Code::invalid},
        {"5. width 30,000", [](Package& p) { p.manifest["width"] = 30000; }, std::nullopt},
        {"5. width 30,001", [](Package& p) { p.manifest["width"] = 30001; }, Code::tooLarge},
        {"5. 10,001 records", [](Package& p) {
             // A copy, since a reference to the record would not survive the layers growing. The
             // base package has 6 records, and 9,995 more make 10,001.
             json extra = p.record(levels);
             extra.erase("adjustment");
             for (int i = 0; i < 9995; ++i) {
                 // A new id for each copy keeps duplicates out of the manifest, so that the number
                 // of records is what is tested.
                 extra["id"] = Uuid::random().toString();
                 p.manifest["layers"].push_back(extra);
             }
         }, Code::tooLarge},
        {"6.1 font size 2000", [](Package& p) { p.record(titleText)["text"]["fontSize"] = 2000; }, std::nullopt},
        {"6.1 font size 2000.5", [](Package& p) { p.record(titleText)["text"]["fontSize"] = 2000.5; }, Code::invalid},
        // The base font name is not checked (an empty or unknown one draws with
        // the system font); the names of font runs are.
        {"6.1 an empty base font name", [](Package& p) { p.record(titleText)["text"]["fontName"] = ""; }, std::nullopt},
        {"6.1 a base font name with a line break", [](Package& p) { p.record(titleText)["text"]["fontName"] = "Deja\nVu"; }, std::nullopt},
        {"6.1 a font run with an empty name", [](Package& p) {
             p.record(titleText)["text"]["fontRuns"] = json::array({{{"location", 0}, {"length", 2}, {"fontName", ""}}});
         }, Code::invalid},
        {"6.1 a font run with a line break", [](Package& p) {
             p.record(titleText)["text"]["fontRuns"] = json::array({{{"location", 0}, {"length", 2}, {"fontName", "Deja\nVu"}}});
         }, Code::invalid},
        {"6.1 a font run named", [](Package& p) {
             p.record(titleText)["text"]["fontRuns"] = json::array({{{"location", 0}, {"length", 2}, {"fontName", "DejaVu Serif"}}});
         }, std::nullopt},
        {"6.1 colour runs at version 9", at(9, [](Package& p) {
             // Version 9 is the last without colour runs. The same run in the next row, at version
             // 10, loads.
             p.record(titleText)["text"]["colorRuns"] = json::array({{{"location", 0}, {"length", 2}, {"red", 1}, {"green", 0}, {"blue", 0}}});
         }), Code::invalid},
        {"6.1 colour runs at version 10", at(10, [](Package& p) {
             p.record(titleText)["text"]["colorRuns"] = json::array({{{"location", 0}, {"length", 2}, {"red", 1}, {"green", 0}, {"blue", 0}}});
         }), std::nullopt},
        {"6.1 text without its picture", [](Package& p) { p.record(titleText).erase("imageFile"); }, Code::invalid},
        {"6.2 Gaussian Blur at version 8", at(8, [](Package& p) { p.record(levels)["adjustment"]["kind"] = "Gaussian Blur"; }), Code::invalid},
        {"6.2 Gaussian Blur at version 9", at(9, [](Package& p) { p.record(levels)["adjustment"]["kind"] = "Gaussian Blur"; }), std::nullopt},
        {"6.2 an adjustment with a picture", [](Package& p) { p.record(levels)["imageFile"] = p.record(levels)["id"].get<std::string>() + ".png"; }, Code::invalid},
        {"6.3 a mask at version 3", at(3, [](Package& p) { p.record(background)["maskFile"] = p.record(background)["id"].get<std::string>() + ".mask.png"; }), Code::invalid},
        {"6.3 a mask at version 4", at(4, [](Package& p) { p.record(background)["maskFile"] = p.record(background)["id"].get<std::string>() + ".mask.png"; }), std::nullopt},
        {"6.3 maskEnabled without a mask", [](Package& p) { p.record(clipped)["maskEnabled"] = true; }, Code::invalid},
        {"6.4 a mask placement without a mask", [](Package& p) { p.record(clipped)["maskPlacement"] = p.record(clipped)["transform"]; }, Code::invalid},
        {"6.4 a mask placement 300,001 wide", [](Package& p) {
             // Starts from the layer's own valid transform and changes the width alone to one over
             // 300,000.
             p.record(background)["maskPlacement"] = p.record(background)["transform"];
             p.record(background)["maskPlacement"]["size"][0] = 300001;
         }, Code::invalid},
        {"6.5 opacity just over 1", [](Package& p) { p.record(inside)["opacity"] = 1.0000001; }, Code::invalid},
        {"6.6 opacity 0.9 at version 2", at(2, [](Package& p) { p.record(inside)["opacity"] = 0.9; }), Code::invalid},
        {"6.6 no opacity at version 2", at(2, [](Package& p) { p.record(inside).erase("opacity"); }), std::nullopt},
        {"6.7 a folder at 0.5 at version 7", at(7, [](Package& p) { p.record(group)["opacity"] = 0.5; }), Code::invalid},
        {"6.7 a folder at 0.5 at version 8", at(8, [](Package& p) { p.record(group)["opacity"] = 0.5; }), std::nullopt},
        {"6.7 a folder in Multiply", [](Package& p) { p.record(group)["blendMode"] = "Multiply"; }, Code::invalid},
        {"7. a parent that is no folder", [](Package& p) { p.record(inside)["parentID"] = p.record(titleText)["id"]; }, Code::invalid},
        {"8. a live mask from an adjustment layer", [](Package& p) { p.record(clipped)["maskSourceID"] = p.record(levels)["id"]; }, Code::invalid},
        {"9. a live mask at version 4", at(4, [](Package& p) { p.record(clipped)["maskSourceID"] = p.record(background)["id"]; }), Code::invalid},
        {"9. a live mask at version 5", at(5, [](Package& p) { p.record(clipped)["maskSourceID"] = p.record(background)["id"]; }), std::nullopt},
        {"10. a folder at version 1", at(1, [](Package& p) { p.record(group)["isGroup"] = true; }), Code::invalid},
        {"10. version 1", at(1), std::nullopt},
        {"11. a name of 16,384 bytes", [](Package& p) { p.record(titleText)["name"] = std::string(16384, 'a'); }, std::nullopt},
        {"11. a name of 16,385 bytes", [](Package& p) { p.record(titleText)["name"] = std::string(16385, 'a'); }, Code::invalid},
        {"11. a name of spaces and line breaks", [](Package& p) { p.record(titleText)["name"] = " \n\t\u3000"; }, Code::invalid},
        {"11. a transform 300,001 wide", [](Package& p) { p.record(titleText)["transform"]["size"][0] = 300001; }, Code::invalid},
        {"11. an origin beyond 1,000,000", [](Package& p) { p.record(titleText)["transform"]["origin"][1] = -1000000.5; }, Code::invalid},
        {"12. an unknown active layer", [](Package& p) { p.manifest["activeLayerID"] = Uuid::random().toString(); }, Code::invalid},
        {"12. no active layer", [](Package& p) { p.manifest.erase("activeLayerID"); }, std::nullopt},
        {"13. 1000 guides", [](Package& p) {
             // The base package already has one guide, so 999 more give exactly 1000; the next row
             // goes one further.
             for (int i = 1; i < 1000; ++i) p.manifest["guides"].push_back({{"id", Uuid::random().toString()}, {"axis", "horizontal"}, {"position", i}});
         }, std::nullopt},
        {"13. 1001 guides", [](Package& p) {
             for (int i = 1; i < 1001; ++i) p.manifest["guides"].push_back({{"id", Uuid::random().toString()}, {"axis", "horizontal"}, {"position", i}});
         }, Code::tooLarge},
        {"13. 1001 guides beside an empty base font name", [](Package& p) {
             // Text is checked before guides. Were the empty name refused, the code would be
             // invalid; getting tooLarge shows that the check went past it to the guides.
             p.record(titleText)["text"]["fontName"] = "";
             for (int i = 1; i < 1001; ++i) p.manifest["guides"].push_back({{"id", Uuid::random().toString()}, {"axis", "horizontal"}, {"position", i}});
         }, Code::tooLarge},
        {"13. a guide at version 7", at(7, [](Package& p) {
             // Assigns a whole new array because the downgrade to version 7 has removed the
             // guides.
             p.manifest["guides"] = json::array({{{"id", Uuid::random().toString()}, {"axis", "vertical"}, {"position", 1}}});
         }), Code::invalid},
        {"13. a guide beyond 1,000,000", [](Package& p) { p.manifest["guides"][0]["position"] = 1000000.5; }, Code::invalid},
    };
}

// The base package is written once for the suite and kept unchanged. A row works on its own copy,
// so its damage cannot reach the next one.
class PackageLoading : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        base_ = std::make_unique<TemporaryFolder>();
        const auto written = ProjectStore::write(baseSnapshot(), base_->path() / "Base.lith", std::nullopt);
        ASSERT_TRUE(written) << written.error().message();
    }
    static void TearDownTestSuite() { base_.reset(); }
    static std::unique_ptr<TemporaryFolder> base_;
};

std::unique_ptr<TemporaryFolder> PackageLoading::base_;

TEST_F(PackageLoading, EachChangeGivesItsError)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        Package p{folder / "Changed.lith", {}};
        fs::copy(base_->path() / "Base.lith", p.path, fs::copy_options::recursive);
        // The manifest is read before the edit and written after it, so a row can simply change
        // the parsed form.
        p.manifest = readManifestJson(p.path);
        row.edit(p);
        if (!p.manifestWritten) writeManifestJson(p.path, p.manifest);
        const auto loaded = ProjectStore::load(p.path, {row.budget});
        // A row without an expected code has to load, which pins the permitted side of a limit
        // just as the other rows pin the refused side.
        if (!row.expected) {
            EXPECT_TRUE(loaded) << loaded.error().message();
            continue;
        }
        ASSERT_FALSE(loaded) << "loaded";
        EXPECT_EQ(loaded.error().code, *row.expected) << loaded.error().message();
        if (row.expected == Code::version) {
            EXPECT_EQ(loaded.error().declaredVersion, row.declaredVersion);
        }
    }
}

// Writes a snapshot, loads it, and writes the loaded one again. Pixels may differ by rounding
// after the first trip, but the second package has to match the first exactly.
TEST_F(PackageLoading, GivesEveryPictureDecodedWithItsThumbnail)
{
    const ProjectSnapshot original = baseSnapshot();
    TemporaryFolder folder;
    ASSERT_TRUE(ProjectStore::write(original, folder / "Round.lith", std::nullopt));
    const auto loaded = ProjectStore::load(folder / "Round.lith");
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->manifest, original.manifest);
    ASSERT_EQ(loaded->images.size(), original.images.size());
    ASSERT_EQ(loaded->masks.size(), 1u);
    for (const auto* pictures : {&loaded->images, &loaded->masks}) {
        for (const auto& [id, asset] : *pictures) {
            // The loop visits both maps, so the address tells which of them it is in and where the
            // original lies.
            const auto& before = pictures == &loaded->images ? original.images.at(id) : original.masks.at(id);
            const gfx::PixelView a = asset.image->pixels(), b = before.image->pixels();
            ASSERT_EQ(a.format, b.format);
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            // PNG keeps straight colour: premultiplied bytes come back within
            // the rounding of one un-premultiply and premultiply.
            int worst = 0;
            // Goes through the rows one at a time and compares width × bytes per pixel in each,
            // keeping the largest difference so that a failure reports one number.
            for (int y = 0; y < int(a.height); ++y)
                for (size_t i = 0; i < size_t(a.width) * gfx::bytesPerPixel(a.format); ++i)
                    worst = std::max(worst, std::abs(int(a.row(y)[i]) - int(b.row(y)[i])));
            EXPECT_LE(worst, 1);
            ASSERT_TRUE(asset.thumbnail);
            // The longer side is what is limited, so a wide and a tall picture both fit a square
            // of 96.
            EXPECT_LE(std::max(asset.thumbnail->width(), asset.thumbnail->height()), 96);
            EXPECT_FALSE(asset.raster);
        }
    }
    const ProjectLayerRecord& inside = loaded->manifest.layers[test::inside];
    EXPECT_EQ(loaded->images.at(inside.id).name, "Inside");
    // Saved again as it was opened, the package is the same byte for byte.
    ASSERT_TRUE(ProjectStore::write(*loaded, folder / "Again.lith", std::nullopt));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "Round.lith")) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const fs::path again = folder / "Again.lith" / fs::relative(entry.path(), folder / "Round.lith");
        // Comparing inside EXPECT_TRUE prints the file's path on a mismatch instead of the bytes
        // of both files.
        EXPECT_TRUE(readFile(entry.path()) == readFile(again)) << again;
    }
    // The layer pictures, the one mask and the manifest. Without this count an empty package would
    // pass the loop above.
    EXPECT_GE(files, original.images.size() + 2);
}

// ---- written packages ----

std::string pythonCheck(const fs::path& manifest)
{
    // Sorted keys at every level, no null, upper-case UUIDs wherever a UUID is written.
    static const char* script = R"PY(
import json, re, sys
text = open(sys.argv[1]).read()
pairs_in_order = []
def hook(pairs):
    keys = [k for k, _ in pairs]
    if keys != sorted(keys): print('unsorted', keys)
    for k, v in pairs:
        if v is None: print('null at', k)
        if isinstance(v, str) and re.fullmatch(r'[0-9a-fA-F]{8}-([0-9a-fA-F]{4}-){3}[0-9a-fA-F]{12}(\.mask)?(\.png)?', v) and v != v.upper().replace('.MASK', '.mask').replace('.PNG', '.png'):
            print('lower-case UUID', v)
    return dict(pairs)
json.loads(text, object_pairs_hook=hook)
print('ok')
)PY";
    // Two levels up from the manifest is the folder beside the package, so the script does not
    // become part of what is being checked.
    const fs::path scriptPath = manifest.parent_path().parent_path() / "check.py";
    writeFile(scriptPath, script);
    // Debian's interpreter when there is one: it starts far faster than a shim.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The script runs just when json.tool has accepted the file. It prints a line for each thing
    // it dislikes before its final ok, so callers compare the whole output with "ok\n".
    return run(python + " -m json.tool " + quoted(manifest) + " > /dev/null && " + python + " " + quoted(scriptPath) +
               " " + quoted(manifest) + " 2>&1");
}

TEST(WrittenPackages, PassTheToolsOfOthers)
{
    TemporaryFolder folder;
    const fs::path package = folder / "Tools.lith";
    ProjectSnapshot snapshot = baseSnapshot();
    // 4000 × 3000 is 12,000,000 pixels. Reduced to 1024 on the longer side it is 3000 × 1024 /
    // 4000 = 768 high, the size that identify must report below.
    const gfx::ImageRef big = patternImage(4000, 3000, 9, true);
    const auto preview = ImageExporter::projectPreview(*big);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(ProjectStore::write(snapshot, package, preview));

    EXPECT_EQ(pythonCheck(package / "manifest.json"), "ok\n");
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(package / "images")) {
        ++pictures;
        const std::string name = entry.path().filename().string();
        const std::string out = run("pngcheck " + quoted(entry.path()) + " 2>&1");
        EXPECT_NE(out.find("OK:"), std::string::npos) << out;
        const bool mask = name.ends_with(".mask.png");
        if (mask) {
            EXPECT_NE(out.find("8-bit grayscale"), std::string::npos) << out;
        }
        // A UUID has 36 characters; .png makes 40 and .mask.png makes 45.
        EXPECT_EQ(name.size(), mask ? 45u : 40u);
        // Parsing the name and writing it again gives the same text just when the file already
        // uses the spelling that Uuid produces.
        EXPECT_EQ(name.substr(0, 36), Uuid::fromString(name.substr(0, 36))->toString());
    }
    // Four layer pictures and one mask.
    EXPECT_EQ(pictures, 5);
    EXPECT_EQ(run("identify -format '%m %w %h' " + quoted(package / "QuickLook" / "Preview.jpg")), "JPEG 1024 768");

    // A canvas over 50,000,000 pixels gets no preview, and so no folder for it.
    EXPECT_FALSE(ImageExporter::projectPreview(*std::move(*gfx::Bitmap::make(8000, 7000, gfx::PixelFormat::rgba8Premultiplied)).intoImage()));
    // Goes over the package that had a preview, so the missing folder also shows that nothing of
    // the old one was carried along.
    ASSERT_TRUE(ProjectStore::write(snapshot, package, std::nullopt));
    EXPECT_FALSE(fs::exists(package / "QuickLook"));
}

// Snapshots within every rule are saved and come back as they were, however
// their manifest has to be written: pretty printed, or compactly (sorted keys,
// the same values) when the indentation alone would take it over the limit.
TEST(WrittenPackages, KeepWhatTheRulesAllow)
{
    struct Case {
        const char* name;
        std::function<void(ProjectSnapshot&)> edit;
        // Whether the indented form would exceed the limit, in which case the store has to write
        // the compact one.
        bool compact;
    };
    const std::vector<Case> cases = {
        {"a text with an empty base font name", [](ProjectSnapshot& s) { s.manifest.layers[titleText].text->fontName = ""; }, false},
        {"10,000 layers with long names", [](ProjectSnapshot& s) {
             // Starts at 6 because the base snapshot has that many records, which makes 10,000 in
             // total, the highest number allowed. The long names push the indented text over the
             // limit.
             for (int i = 6; i < 10'000; ++i)
                 s.manifest.layers.push_back(plainRecord("Ébauche " + std::to_string(i) + std::string(140, '~'), 8, 8));
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path package = folder / "Kept.lith";
        ProjectSnapshot snapshot = baseSnapshot();
        c.edit(snapshot);
        const auto written = ProjectStore::write(snapshot, package, std::nullopt);
        ASSERT_TRUE(written) << written.error().message();
        const auto text = readFile(package / "manifest.json");
        EXPECT_LE(text.size(), size_t(maxManifestBytes));
        const json stored = json::parse(text.begin(), text.end());
        // Indents the stored values again and measures them, which proves that the case really is
        // on the side of the limit it claims, before the form of the file is judged.
        EXPECT_EQ(stored.dump(2).size() > size_t(maxManifestBytes), c.compact);
        // The compact form has exactly one line break, while the indented one has many.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n') == 1, c.compact);
        EXPECT_EQ(pythonCheck(package / "manifest.json"), "ok\n");
        const auto loaded = ProjectStore::load(package);
        ASSERT_TRUE(loaded) << loaded.error().message();
        EXPECT_EQ(loaded->manifest, snapshot.manifest);
    }
}

TEST(WrittenPackages, ReplaceTheOldPackageWhole)
{
    TemporaryFolder folder;
    const fs::path package = folder / "Whole.lith";
    ProjectSnapshot snapshot = baseSnapshot();
    // Saves with a preview, so that the second save, which has none, has a QuickLook folder to get
    // rid of.
    ASSERT_TRUE(ProjectStore::write(snapshot, package, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
    writeFile(package / "images" / "stray.txt", "another program's file");
    // Copied now, because the record that holds the name is removed two lines further down.
    const std::string clippedFile = *snapshot.manifest.layers[clipped].imageFile;
    snapshot.images.erase(snapshot.manifest.layers[clipped].id);
    // The clipped layer is the last record. Its record and its picture have to go together, since
    // a record whose picture is absent is refused with missingImage.
    snapshot.manifest.layers.pop_back();

    ASSERT_TRUE(ProjectStore::write(snapshot, package, std::nullopt));
    EXPECT_FALSE(fs::exists(package / "images" / "stray.txt"));
    EXPECT_FALSE(fs::exists(package / "images" / clippedFile));
    EXPECT_FALSE(fs::exists(package / "QuickLook"));
    int leftovers = 0;
    // Adds 1 for anything in the folder other than the package, such as a temporary folder the
    // save might have left.
    for (const auto& entry : fs::directory_iterator(folder.path())) leftovers += entry.path() != package;
    EXPECT_EQ(leftovers, 0) << "no hidden folder stays beside the package";

    // A project without pictures still has its "images" folder.
    ProjectSnapshot empty;
    empty.manifest.documentID = Uuid::random();
    empty.manifest.width = empty.manifest.height = 10;
    ASSERT_TRUE(ProjectStore::write(empty, package, std::nullopt));
    EXPECT_TRUE(fs::is_directory(package / "images"));
    EXPECT_TRUE(fs::is_empty(package / "images"));
}

// The old package's larger files (pictures of noise, a few hundred kilobytes
// each) are closed on a thread of their own after their names went: none
// stays open for long, however many saves replace a package.
TEST(WrittenPackages, HoldNoFileOfTheOldPackageOpenForLong)
{
    // Counts this process's open descriptors as Linux lists them. The listing itself holds one
    // open, but it does so in each count and cancels out.
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    TemporaryFolder folder;
    const fs::path package = folder / "Again.lith";
    const ProjectSnapshot snapshot = baseSnapshot(400, 300);
    ASSERT_TRUE(ProjectStore::write(snapshot, package, std::nullopt));
    // Counted after the first save, so whatever that save opens for good is included and just the
    // replacing saves are measured.
    const auto before = openDescriptors();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ProjectStore::write(snapshot, package, std::nullopt));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The files may be closed after write has returned, so the count is given time to come down.
    // The deadline makes a leak fail the check below instead of waiting forever.
    while (openDescriptors() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LE(openDescriptors(), before);
}

TEST(WrittenPackages, FailuresLeaveWhatWasThere)
{
    TemporaryFolder folder;
    const fs::path package = folder / "Kept.lith";
    const ProjectSnapshot snapshot = baseSnapshot();
    ASSERT_TRUE(ProjectStore::write(snapshot, package, std::nullopt));
    const auto before = readFile(package / "manifest.json");

    ProjectSnapshot missing = snapshot;
    // The record still names the picture, so the snapshot promises a file it cannot supply.
    missing.images.erase(snapshot.manifest.layers[titleText].id);
    ProjectSnapshot colourMask = snapshot;
    // A coloured picture in the place of a mask, which has to be grayscale.
    colourMask.masks[snapshot.manifest.layers[background].id] = assetOf(patternImage(4, 4, 1));
    ProjectSnapshot notFinite = snapshot;
    notFinite.manifest.layers[clipped].effects = LayerEffects{};
    notFinite.manifest.layers[clipped].effects->addNew(LayerEffectKind::shadow, PaletteColor::white());
    // JSON has no way to write infinity, so the value cannot be stored and the error is
    // unwritable.
    notFinite.manifest.layers[clipped].effects->shadow->distance = std::numeric_limits<double>::infinity();
    ProjectSnapshot tooLong = snapshot;
    tooLong.manifest.layers[clipped].name = std::string(16384, 'x');
    // Each name is at its own limit and valid. 261 names of 16,384 bytes come to 4,276,224, over
    // the 4,194,304 a manifest may have, so even the compact form is too large.
    for (int i = 0; i < 260; ++i) {
        ProjectLayerRecord r = plainRecord(std::string(16384, 'x'), 8, 8);
        tooLong.manifest.layers.push_back(r);
    }
    ProjectSnapshot invalid = snapshot;
    // The same rule as for loading: a folder may not have a blend mode of its own.
    invalid.manifest.layers[group].blendMode = LayerBlendMode::screen;

    const std::pair<const ProjectSnapshot*, Code> cases[] = {
        {&missing, Code::missingImage}, {&colourMask, Code::invalid},  {&notFinite, Code::unwritable},
        {&tooLong, Code::tooLarge},     {&invalid, Code::invalid},
    };
    for (const auto& [changed, code] : cases) {
        const auto written = ProjectStore::write(*changed, package, std::nullopt);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, code) << written.error().message();
        // Checked after each failure, so a case that harmed the package is named by its own line
        // and not by a later one.
        EXPECT_EQ(readFile(package / "manifest.json"), before);
    }
    // The budget holds for writing as well: 9,984 pixels of pictures against 9,983 allowed.
    const auto overBudget = ProjectStore::write(snapshot, package, std::nullopt, {basePicturePixels - 1});
    ASSERT_FALSE(overBudget);
    EXPECT_EQ(overBudget.error().code, Code::tooLarge);
    EXPECT_EQ(readFile(package / "manifest.json"), before);
}

// The disk fills up half-way through a save (a file size limit stands in for
// a full disk): the file system's error, the old package as it was, and no
// half-written folder left beside it.
TEST(WrittenPackages, ADiskThatFillsUpLeavesWhatWasThere)
{
    TemporaryFolder folder;
    const fs::path package = folder / "Kept.lith";
    ASSERT_TRUE(ProjectStore::write(baseSnapshot(), package, std::nullopt));
    const auto before = readFile(package / "manifest.json");
    ProjectSnapshot bigger = baseSnapshot(640, 480);
    // The larger size and the new pattern are there to give files beyond the limit of 20,000 bytes
    // set below, so that a write breaks off part of the way.
    for (auto& [id, asset] : bigger.images) asset.image = patternImage(asset.image->width(), asset.image->height(), 77);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a file grows past the limit. Ignored, the write
    // fails with an error that the store can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers just the soft limit. The hard one stays, so the old value can be set again without
    // special rights.
    small.rlim_cur = 20000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so it is lifted right after this call, before an
    // assertion can leave the test.
    const auto written = ProjectStore::write(bigger, package, std::nullopt);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, Code::file) << written.error().message();
    EXPECT_EQ(readFile(package / "manifest.json"), before);
    // An unchanged manifest alone would not show that the pictures survived; loading reads those
    // too.
    EXPECT_TRUE(ProjectStore::load(package));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Kept.lith"});
}

// The files of a save are flushed together before the package takes its
// name; a project with more pictures than a process may hold open (the usual
// limit of 1024 descriptors) still saves whole.
TEST(WrittenPackages, MorePicturesThanOpenFilesAllowedSaveWhole)
{
    TemporaryFolder folder;
    const fs::path package = folder / "Many.lith";
    ProjectSnapshot snapshot;
    snapshot.manifest.documentID = Uuid::random();
    snapshot.manifest.width = snapshot.manifest.height = 4;
    // 600 layers with a picture and a mask each make 1,200 files, more than the 1,024 descriptors
    // allowed below.
    for (int i = 0; i < 600; ++i) {
        ProjectLayerRecord r = plainRecord("Layer " + std::to_string(i), 4, 4);
        r.imageFile = layerImageFileName(r.id);
        r.maskFile = layerMaskFileName(r.id);
        r.maskEnabled = true;
        snapshot.images[r.id] = assetOf(patternImage(4, 4, uint32_t(i)));
        snapshot.masks[r.id] = assetOf(grayImage(4, 4, uint32_t(i)), "Layer Mask");
        snapshot.manifest.layers.push_back(r);
    }

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit few = saved;
    // Takes the smaller of the two values, so a process that is already limited further keeps its
    // own limit.
    few.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    const auto written = ProjectStore::write(snapshot, package, std::nullopt);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_TRUE(written) << written.error().message();
    const auto loaded = ProjectStore::load(package);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->images.size(), 600u);
    EXPECT_EQ(loaded->masks.size(), 600u);
}

// A folder with other content, a plain file and a link to a folder are all refused with occupied,
// and the error names the file so that a message can say what is in the way.
TEST(WrittenPackages, NeverReplaceWhatIsNotAPackage)
{
    TemporaryFolder folder;
    const ProjectSnapshot snapshot = baseSnapshot();
    fs::create_directories(folder / "Holiday.lith" / "photos");
    writeFile(folder / "Holiday.lith" / "photos" / "beach.jpg", "the user's own file");
    writeFile(folder / "Notes.lith", "a file");
    fs::create_symlink(folder / "Holiday.lith", folder / "Link.lith");
    for (const char* name : {"Holiday.lith", "Notes.lith", "Link.lith"}) {
        const auto written = ProjectStore::write(snapshot, folder / name, std::nullopt);
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error().code, Code::occupied);
        EXPECT_EQ(written.error().item, name);
    }
    // Reached under its own name and through the link, the folder still has its content after both
    // attempts.
    EXPECT_TRUE(fs::exists(folder / "Holiday.lith" / "photos" / "beach.jpg"));
    EXPECT_TRUE(fs::is_regular_file(folder / "Notes.lith"));
}

TEST(ProjectErrors, CarryTheirMessages)
{
    EXPECT_EQ(ProjectError::version(12).message(), "This project uses format version 12. This app supports versions 1\u201311.");
    EXPECT_EQ(ProjectError::of(Code::missingImage).message(),
              "An image inside the project is missing or damaged. The current document has not been replaced.");
    // The number is worked out from the budget in force, in whole millions of pixels, so the
    // expected text follows that value instead of repeating it.
    EXPECT_EQ(ProjectError::of(Code::tooLarge).message(),
              "This project exceeds the supported canvas, layer, file-size, or " +
                  std::to_string(documentPixelBudget() / 1'000'000) + "-megapixel document limit.");
    EXPECT_EQ(ProjectError::of(Code::encode).message(),
              "An image could not be saved. The previous project has not been replaced.");
}

} // namespace
} // namespace lv
