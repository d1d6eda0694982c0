// The folder watcher on a real folder with real inotify: what a user's or the recorder's
// file operations turn into, and the records of a buffer one by one.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/folder_watcher.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using Kind = FolderChange::Kind;

// Collects what the watcher delivers, from its thread.
class Collector {
  public:
    // The callback holds a bare `this` and runs on the watcher's thread, so the collector has to
    // outlive the watcher. The tests declare it first, which destroys it last.
    FolderWatcher::Deliver Deliver() {
        return [this](std::vector<FolderChange> changes) {
            std::lock_guard<std::mutex> hold(lock_);
            for (FolderChange& change : changes)
                changes_.push_back(std::move(change));
            // Counts calls, not changes: a call bringing three changes adds one.
            ++batches_;
            arrived_.notify_all();
        };
    }
    // Waits until `last` has been delivered (or 10 s); everything delivered up to then.
    std::vector<FolderChange> Until(const FolderChange& last) {
        // The condition is tested before the first wait, so a change delivered earlier returns at
        // once. On a timeout the caller gets whatever came, and its comparison fails instead of
        // hanging.
        std::unique_lock<std::mutex> hold(lock_);
        arrived_.wait_for(hold, std::chrono::seconds(10), [&] {
            return std::find(changes_.begin(), changes_.end(), last) != changes_.end();
        });
        std::vector<FolderChange> taken;
        // The swap leaves `changes_` empty, so the next call can't be satisfied by an equal change
        // from an earlier step.
        taken.swap(changes_);
        return taken;
    }
    int Batches() {
        std::lock_guard<std::mutex> hold(lock_);
        return batches_;
    }

  private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<FolderChange> changes_;
    int batches_ = 0;
};

// Append mode creates a missing file, and the temporary stream closes at the end of the statement.
// One call on a new file therefore gives Created, Modified and Closed, in that order.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text;
}

TEST(FolderWatcher, FileOperationsArriveInOrderAsChanges) {
    test::TempDir dir;
    Collector got;
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.Start(dir.Str(), got.Deliver()));
    ASSERT_TRUE(watcher.Watching());
    const auto a = dir.Path() / "20210201_170018.mp4";
    const auto away = dir.Path() / "kept.txt";

    Write(a, "x");
    EXPECT_EQ(got.Until({Kind::Closed, a.filename()}),
              (std::vector<FolderChange>{{Kind::Created, a.filename()},
                                         {Kind::Modified, a.filename()},
                                         {Kind::Closed, a.filename()}}));
    // A rename inside the folder is told as two changes, Removed for the old name and MovedIn for
    // the new one, so going away and back gives four.
    std::filesystem::rename(a, away);
    std::filesystem::rename(away, a);
    EXPECT_EQ(got.Until({Kind::MovedIn, a.filename()}),
              (std::vector<FolderChange>{{Kind::Removed, a.filename()},
                                         {Kind::MovedIn, away.filename()},
                                         {Kind::Removed, away.filename()},
                                         {Kind::MovedIn, a.filename()}}));
    // A subfolder's own changes are not the folder's files.
    std::filesystem::create_directory(dir.Path() / "sub");
    Write(dir.Path() / "sub" / "20210201_170019.mp4", "x");
    // Removing `a` also marks the end of the wait: changes come in order, so one told for `sub` or
    // the file in it would stand before this one and break the comparison.
    std::filesystem::remove(a);
    EXPECT_EQ(got.Until({Kind::Removed, a.filename()}),
              (std::vector<FolderChange>{{Kind::Removed, a.filename()}}));
    watcher.Stop();
    EXPECT_FALSE(watcher.Watching());
    // Nothing arrives after Stop.
    const int batches = got.Batches();
    // `a` was removed above, so this creates it anew, which a running watcher would tell. Absence
    // can't be waited for, hence the fixed pause before the count is compared.
    Write(a, "y");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(got.Batches(), batches);
}

TEST(FolderWatcher, TheFolderGoingAwayAsksForAFreshLook) {
    test::TempDir dir;
    const auto folder = dir.Path() / "recordings";
    std::filesystem::create_directory(folder);
    Collector got;
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.Start(folder.string(), got.Deliver()));
    // An inotify watch follows the folder itself, not its path, so after the rename it would be
    // watching a folder that is no longer at the path given to Start.
    std::filesystem::rename(folder, dir.Path() / "moved");
    const std::vector<FolderChange> changes = got.Until({Kind::Rescan, ""});
    // Until also returns when its time runs out, so the change has to be looked for here. Other
    // changes may stand beside it.
    EXPECT_NE(std::find(changes.begin(), changes.end(), FolderChange{Kind::Rescan, ""}),
              changes.end());
}

TEST(FolderWatcher, AFolderThatCannotBeWatchedSaysWhy) {
    test::TempDir dir;
    FolderWatcher watcher;
    std::string error;
    EXPECT_FALSE(watcher.Start((dir.Path() / "missing").string(), [](auto) {}, &error));
    EXPECT_FALSE(watcher.Watching());
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // A file is no folder.
    Write(dir.Path() / "file", "x");
    EXPECT_FALSE(watcher.Start((dir.Path() / "file").string(), [](auto) {}, &error));
}

// A buffer of records as the kernel lays them out: the name NUL-padded to `len`.
void Append(std::string& buffer, uint32_t mask, const std::string& name, uint32_t len) {
    inotify_event record{};
    record.wd = 1;
    record.mask = mask;
    record.len = len;
    // The next record starts `len` bytes after this header, so `len` has to count the padding too:
    // "a.mp4" takes 5 bytes of its 16.
    buffer.append(reinterpret_cast<const char*>(&record), sizeof record);
    std::string padded = name;
    padded.resize(len, '\0');
    buffer += padded;
}

TEST(FolderWatcher, RecordsOfABufferAreReadOneByOne) {
    // Twelve records become ten changes: the repeated IN_MODIFY and the one with IN_ISDIR give
    // nothing. The last two, which carry no name, each give a Rescan of their own.
    std::string buffer;
    Append(buffer, IN_CREATE, "a.mp4", 16);
    Append(buffer, IN_MODIFY, "a.mp4", 16);
    Append(buffer, IN_MODIFY, "a.mp4", 16);  // written again: given once
    Append(buffer, IN_MODIFY, "b.mp4", 8);
    Append(buffer, IN_MODIFY, "a.mp4", 16);  // after another file: given again
    Append(buffer, IN_CREATE | IN_ISDIR, "sub", 16);
    Append(buffer, IN_CLOSE_WRITE, "a.mp4", 16);
    Append(buffer, IN_MOVED_FROM, "a.mp4", 16);
    Append(buffer, IN_MOVED_TO, "c.mp4", 16);
    Append(buffer, IN_DELETE, "c.mp4", 16);
    Append(buffer, IN_Q_OVERFLOW, "", 0);
    Append(buffer, IN_DELETE_SELF, "", 0);
    const std::vector<FolderChange> expected = {
        {Kind::Created, "a.mp4"},  {Kind::Modified, "a.mp4"}, {Kind::Modified, "b.mp4"},
        {Kind::Modified, "a.mp4"}, {Kind::Closed, "a.mp4"},   {Kind::Removed, "a.mp4"},
        {Kind::MovedIn, "c.mp4"},  {Kind::Removed, "c.mp4"},  {Kind::Rescan, ""},
        {Kind::Rescan, ""},
    };
    EXPECT_EQ(ParseInotifyRecords(buffer.data(), buffer.size()), expected);
    // A record cut short at the end of the buffer is not read past.
    EXPECT_EQ(ParseInotifyRecords(buffer.data(), sizeof(inotify_event) + 15),
              std::vector<FolderChange>{});
    // The first record is whole, and the 3 bytes after it are too few for another header, so just
    // the first is given. In the check above, the name lacks its last byte and nothing is given.
    EXPECT_EQ(ParseInotifyRecords(buffer.data(), sizeof(inotify_event) + 16 + 3),
              (std::vector<FolderChange>{{Kind::Created, "a.mp4"}}));
}

}  // namespace
}  // namespace orvane
