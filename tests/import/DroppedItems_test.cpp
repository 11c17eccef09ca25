#include "import/DroppedItems.h"

#include "import/ImportSupport.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace lv {
namespace {

using test::SessionFixture;

std::vector<std::filesystem::path> dropFolders()
{
    std::vector<std::filesystem::path> folders;
    const std::string prefix = "lithovanta-drop-" + std::to_string(::getpid()) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().starts_with(prefix)) folders.push_back(entry.path());
    return folders;
}

// Runs a drop to its end with a receiver that records what it was given.
struct Drop {
    std::vector<std::filesystem::path> received;
    bool receiverCalled = false;
    std::vector<bool> existedWhileReceived;

    void run(EditorSession& session, std::vector<DroppedItem> items, bool intoSession = false)
    {
        bool finished = false;
        DropReceiver receiver = [&](std::vector<std::filesystem::path> files, std::optional<gfx::Point>) -> QCoro::Task<> {
            receiverCalled = true;
            received = files;
            for (const auto& f : files) existedWhileReceived.push_back(std::filesystem::exists(f));
            co_return;
        };
        auto task = [&]() -> QCoro::Task<> {
            co_await importDroppedItems(session, std::move(items), std::nullopt, intoSession ? DropReceiver{} : receiver);
            finished = true;
        };
        task();
        ASSERT_TRUE(test::runUntil([&] { return finished; }));
    }
};

TEST(DroppedItems, FilesFromTheFileManagerPassAsTheyLie)
{
    const auto png = test::writePicture("dropped.png", 4, 4);
    const auto text = test::writeFile("notes.txt", {'x'});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(png.string())),
                  QUrl::fromLocalFile(QString::fromStdString(text.string()))});
    SessionFixture f;
    Drop drop;
    drop.run(f.s(), droppedItems(data));
    EXPECT_EQ(drop.received, (std::vector<std::filesystem::path>{png, text}));
    EXPECT_FALSE(importState(f.s()).importError.get());
    EXPECT_TRUE(dropFolders().empty());
}

TEST(DroppedItems, PicturesAreCopiedForTheImportAndRemovedAfterIt)
{
    QMimeData data;
    data.setData("image/tiff", QByteArray("tiff data"));
    data.setData("image/png", QByteArray("png data"));
    const std::vector<DroppedItem> items = droppedItems(data);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].extension, "png");

    SessionFixture f;
    Drop drop;
    drop.run(f.s(), items);
    ASSERT_EQ(drop.received.size(), 1u);
    EXPECT_EQ(drop.received[0].filename(), "Dropped.png");
    EXPECT_EQ(drop.existedWhileReceived, std::vector<bool>{true});
    EXPECT_FALSE(std::filesystem::exists(drop.received[0].parent_path())) << "the copy's folder is removed";
    EXPECT_TRUE(dropFolders().empty());

    // Into the session itself: the picture becomes a layer of a new document.
    QMimeData picture;
    const std::vector<uint8_t> png = test::encodedPicture(12, 8);
    picture.setData("image/png", QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
    SessionFixture g;
    Drop intoSession;
    intoSession.run(g.s(), droppedItems(picture), true);
    ASSERT_TRUE(g.s().document());
    EXPECT_EQ(g.s().document()->width, 12);
    EXPECT_EQ(g.layerNames(), std::vector<std::string>{"Dropped"});
    EXPECT_TRUE(dropFolders().empty());
}

TEST(DroppedItems, UnreadableItemsAreToldOnceAfterTheImport)
{
    QMimeData text;
    text.setText("just words");
    const std::vector<DroppedItem> unreadable = droppedItems(text);
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_FALSE(unreadable[0].isReadable());

    SessionFixture f;
    f.open({test::makeLayer("Base")});
    std::vector<uint8_t> damaged = test::encodedPicture(20, 20);
    damaged.resize(damaged.size() / 2);
    std::vector<DroppedItem> items = {unreadable[0], DroppedItem{test::writeFile("broken.png", damaged), {}, "", ""},
                                      unreadable[0], DroppedItem{test::writePicture("fine.png", 3, 3), {}, "", ""}};
    Drop drop;
    drop.run(f.s(), items, true);
    EXPECT_EQ(f.layerNames().back(), "fine");
    EXPECT_EQ(importState(f.s()).importError.get(),
              "broken.png: " + ImageImportError{ImageImportError::Code::unreadable}.message() + "\n\n" +
                  unreadableDropMessage);

    // Nothing readable at all: the receiver is still called, with no files.
    SessionFixture g;
    Drop empty;
    empty.run(g.s(), unreadable);
    EXPECT_TRUE(empty.receiverCalled);
    EXPECT_TRUE(empty.received.empty());
    EXPECT_EQ(importState(g.s()).importError.get(), std::string(unreadableDropMessage));
}

TEST(DroppedItems, LeftoverCopiesOfEndedProcessesAreSwept)
{
    const auto temporary = std::filesystem::temp_directory_path();
    // A process id that cannot run: beyond the kernel's largest.
    const auto stale = temporary / "lithovanta-drop-2147483646-5A0B";
    const auto ours = makeDropFolder();
    std::filesystem::create_directories(stale);
    std::filesystem::create_directories(ours);
    sweepStaleDropFolders();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(ours)) << "a running process's copies stay";
    std::filesystem::remove_all(ours);
}

} // namespace
} // namespace lv
