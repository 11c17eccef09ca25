// The package fingerprint: what changes it and what does not, and manifests
// that are not plain files within their limit.

#include "PackageTestSupport.h"

#include "project/ProjectDigest.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lv {
namespace {

using namespace test;

// Gives each test its own folder with a package written by the store. The folder has to be
// declared before package, whose path is built from it.
class DigestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ProjectStore::write(baseSnapshot(), package, std::nullopt)); }

    ProjectDigest digest() const
    {
        auto computed = ProjectDigest::compute(package);
        EXPECT_TRUE(computed) << (computed ? "" : computed.error().message());
        // A failed computation is reported above, and the empty digest lets the test go on without
        // reading a value that is not there.
        return computed ? *computed : ProjectDigest{};
    }
    // A directory has no fixed order, so this suits tests to which any picture will do.
    fs::path anyPicture() const { return fs::directory_iterator(package / "images")->path(); }

    TemporaryFolder folder;
    fs::path package = folder / "Digest.lith";
};

TEST_F(DigestTest, SeesNamesAndSizesNotPixels)
{
    const ProjectDigest before = digest();
    EXPECT_EQ(digest(), before);

    // Same size, other pixels.
    const fs::path picture = anyPicture();
    auto bytes = readFile(picture);
    // Flipping a byte in the middle damages the picture but keeps its length, and the digest does
    // not notice.
    bytes[bytes.size() / 2] ^= 0xFF;
    writeFile(picture, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(digest(), before);

    fs::create_directory(package / "images" / "folder");
    EXPECT_EQ(digest(), before) << "a folder in images counts for nothing";
    fs::create_symlink(picture, package / "images" / "link.png");
    EXPECT_EQ(digest(), before) << "nor does a link";

    writeFile(package / "images" / "stray.txt", "x");
    const ProjectDigest withStray = digest();
    EXPECT_NE(withStray, before);
    fs::rename(package / "images" / "stray.txt", package / "images" / "strax.txt");
    EXPECT_NE(digest(), withStray) << "renaming changes it, the size being the same";

    auto manifest = readFile(package / "manifest.json");
    // A trailing space leaves the JSON's meaning alone, yet the digest changes: the manifest
    // counts byte for byte.
    manifest.push_back(' ');
    writeFile(package / "manifest.json", std::string(manifest.begin(), manifest.end()));
    EXPECT_NE(digest(), withStray);
}

TEST_F(DigestTest, OfAPackageWithoutPicturesIsTheManifestsHash)
{
    fs::remove_all(package / "images");
    const auto manifest = readFile(package / "manifest.json");
    const QByteArray expected = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(manifest.data()), qsizetype(manifest.size())),
        QCryptographicHash::Sha256);
    // A SHA-256 hash has 32 bytes. With no pictures to list, nothing is added to the manifest's
    // own bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest().value.data()), 32), expected.toStdString());
}

TEST_F(DigestTest, NeedsAPlainManifestWithinItsLimit)
{
    const fs::path manifest = package / "manifest.json";
    fs::remove(manifest);
    EXPECT_FALSE(ProjectDigest::compute(package));

    // Neither a link (here to an endless device) nor a FIFO is read: no hang, no
    // memory taken.
    fs::create_symlink("/dev/zero", manifest);
    EXPECT_FALSE(ProjectDigest::compute(package));
    fs::remove(manifest);
    // Opening a FIFO for reading blocks until somebody writes, so it has to be refused by its file
    // type.
    ASSERT_EQ(::mkfifo(manifest.c_str(), 0644), 0);
    EXPECT_FALSE(ProjectDigest::compute(package));
    fs::remove(manifest);
    // One byte over 4 × 1024 × 1024 = 4,194,304.
    writeFile(manifest, std::string(4'194'305, ' '));
    EXPECT_FALSE(ProjectDigest::compute(package));
}

} // namespace
} // namespace lv
