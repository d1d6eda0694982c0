// The recorded-files list of the main window on the test display: real files in a real
// folder, followed through inotify, durations read from the files, the row buttons clicked
// with xdotool, and a recording made from the window.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDesktopServices>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/main_wnd.h"
#include "settings/settings_table.h"
#include "tests/app/message_boxes.h"
#include "tests/app/program_skin.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_clip.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"
#include "toolkit/button_ui.h"
#include "toolkit/label_ui.h"
#include "ui/file_list.h"
#include "ui/file_list_element.h"
#include "ui/file_shell.h"
#include "ui/record_area.h"
#include "ui/recording_file_name.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 15000;
// The clip every test copies in: 65 s shows as 00：01：05.
constexpr int kClipSeconds = 65;

using test::MessageBoxes;

// Desktop services that note what they are asked; trash and removal fail on request.
class NotingShell : public FileShell {
  public:
    bool Open(const QString& path) override {
        calls.push_back("open " + path);
        return true;
    }
    void ShowInFolder(const QString& path) override { calls.push_back("show " + path); }
    bool HasTrash(const QString&) override { return true; }
    bool MoveToTrash(const QString& path) override {
        calls.push_back("trash " + path);
        return trashWorks && QFile::moveToTrash(path);
    }
    bool Remove(const QString& path) override {
        calls.push_back("remove " + path);
        return false;
    }
    std::vector<QString> calls;
    bool trashWorks = true;
};

// Takes the URLs the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> urls;
  public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

class FileListOnScreen : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("ORVANE_SYNTHETIC_CAMERAS", "1");
        // No file manager on a bus: showing a file falls back to opening its folder.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        av_log_set_level(AV_LOG_QUIET);
        ASSERT_TRUE(test::UseProgramSkin());
        clipDir_ = new test::TempDir;
        clip_ = (clipDir_->Path() / "clip.mp4").string();
        ASSERT_TRUE(test::WriteVideoClip(clip_, kClipSeconds));
    }
    static void TearDownTestSuite() {
        delete clipDir_;
        clipDir_ = nullptr;
    }
    void SetUp() override {
        settingsFile_ = dir_.Str() + "/settings.conf";
        folder_ = dir_.Path() / "recordings";
        fs::create_directories(folder_);
        test::MovePointer({5, 5});
    }
    void TearDown() override {
        window_.reset();
        test::MovePointer({5, 5});
    }
    void Open() {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, folder_.string()));
        ASSERT_TRUE(store.WriteDword("count_down", 0));
        ASSERT_TRUE(store.WriteDword("floatwnd_auto_hide", 0));
        ASSERT_TRUE(store.WriteDword("left_tab_sel", 0));
        store.Close();
        window_ = std::make_unique<CMainWnd>(CMainWnd::Options{false, settingsFile_, {}, {}});
        ASSERT_TRUE(window_->Create());
        window_->CenterOnWorkArea();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_NE(CFileList::Instance(), nullptr);
    }
    CFileList& List() { return *CFileList::Instance(); }
    void CopyClip(const std::string& name) { fs::copy_file(clip_, folder_ / name); }

    // The row's columns as shown: name, "hh：mm：ss" (empty when unknown), size.
    struct Shown {
        std::string name, duration, size;
    };
    static Shown ShownOf(const CFileListElement* row) {
        Shown shown;
        if (row == nullptr)
            return shown;
        shown.name = row->Label(0)->GetText().toStdString();
        for (int column = 1; column <= 5; ++column)
            shown.duration += row->Label(column)->GetText().toStdString();
        shown.size = row->Label(6)->GetText().toStdString();
        return shown;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int k = 0; k < List().EntryCount(); ++k)
            names.push_back(ShownOf(List().ShowEntry(k)).name);
        return names;
    }
    bool WaitForNames(const std::vector<std::string>& names) {
        return test::WaitFor([&] { return Names() == names; }, kTimeoutMs);
    }
    // Waits until the row of `name` shows `duration`.
    bool WaitForDuration(const std::string& name, const std::string& duration) {
        return test::WaitFor(
            [&] {
                const CFileListElement* row = RowOf(name);
                return row && ShownOf(row).duration == duration;
            },
            kTimeoutMs);
    }
    QString Path(const std::string& name) const {
        return QString::fromStdString((folder_ / name).string());
    }
    // The row that shows the file `name`, scrolled into view; null when it is not listed.
    CFileListElement* RowOf(const std::string& name) {
        return List().ShowEntry(List().IndexOf(Path(name)));
    }
    static QPoint CentreOf(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }
    bool SelectedIs(const std::string& name) {
        const CFileListElement* row = List().ShowEntry(List().Selected());
        return row != nullptr && row->Path() == Path(name) && row->IsItemSelected();
    }

    static inline test::TempDir* clipDir_ = nullptr;
    static inline std::string clip_;
    test::TempDir dir_;
    std::string settingsFile_;
    fs::path folder_;
    std::unique_ptr<CMainWnd> window_;
};

const std::string kClipDuration = "00：01：05";

TEST_F(FileListOnScreen, TheFolderIsListedNewestFirstWithDurationsAndSizes) {
    CopyClip("20200101_000000.m4a");
    CopyClip("20210201_170018.mp4");
    CopyClip("20210201_170018_2.mp4");
    CopyClip("20210201_170018.M4A");  // the same second: below the one found first
    // Not the recorder's: left out.
    CopyClip("20211301_170018.mp4");
    CopyClip("holiday.mp4");
    CopyClip("20210201_170018.mp4.bak");
    fs::create_directory(folder_ / "20210301_120000.mp4");
    { std::ofstream(folder_ / "20190101_000000.mp4") << "not a film"; }
    Open();
    ASSERT_EQ(List().EntryCount(), 5) << testing::PrintToString(Names());
    EXPECT_EQ(Names()[0], "20210201_170018_2.mp4");
    // The two of the same second in the order the folder gives them.
    std::vector<std::string> sameSecond = {Names()[1], Names()[2]};
    std::sort(sameSecond.begin(), sameSecond.end());
    EXPECT_EQ(sameSecond, (std::vector<std::string>{"20210201_170018.M4A", "20210201_170018.mp4"}));
    EXPECT_EQ(Names()[3] + Names()[4], "20200101_000000.m4a20190101_000000.mp4");
    // The main window selects the newest.
    EXPECT_TRUE(SelectedIs("20210201_170018_2.mp4"));
    for (const char* name : {"20210201_170018_2.mp4", "20210201_170018.mp4", "20210201_170018.M4A",
                             "20200101_000000.m4a"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(WaitForDuration(name, kClipDuration));
        EXPECT_EQ(ShownOf(RowOf(name)).size,
                  FormatFileSize(fs::file_size(clip_)).toStdString());
    }
    // A file no player can open is listed without a duration.
    const CFileListElement* broken = RowOf("20190101_000000.mp4");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(ShownOf(broken).duration, "");
    EXPECT_EQ(ShownOf(broken).size, "10 B");
    // Only the selected row shows its buttons until the pointer is over another.
    EXPECT_TRUE(List().ShowEntry(0)->ButtonsShown());
    EXPECT_FALSE(List().ShowEntry(1)->ButtonsShown());
    test::MovePointer(CentreOf(List().ShowEntry(2)));
    EXPECT_TRUE(test::WaitFor([&] { return List().ShowEntry(2)->ButtonsShown(); }, 2000));

    // The picture of the list, cut from the screen.
    const std::string screen = std::string(ORVANE_ARTIFACT_DIR) + "/file_list_screen.png";
    ASSERT_TRUE(test::SaveScreen(screen));
    const QImage shot(QString::fromStdString(screen));
    ASSERT_FALSE(shot.isNull());
    const QRect place(window_->mapToGlobal(QPoint(0, 0)), window_->size());
    EXPECT_TRUE(shot.copy(place).save(QString::fromUtf8(ORVANE_ARTIFACT_DIR "/file_list.png")));
    fs::remove(screen);
}

TEST_F(FileListOnScreen, ACopiedInRecordingAppearsSelectedWithItsDurationAndSize) {
    Open();
    EXPECT_EQ(List().EntryCount(), 0);
    CopyClip("20210201_170018.mp4");
    CopyClip("notes.mp4");
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4"}));
    EXPECT_TRUE(SelectedIs("20210201_170018.mp4"));
    EXPECT_TRUE(WaitForDuration("20210201_170018.mp4", kClipDuration));
    EXPECT_EQ(ShownOf(List().ShowEntry(0)).size, FormatFileSize(fs::file_size(clip_)).toStdString());
    // An older one goes below and is selected as the newcomer; one of the same second goes
    // after those already there.
    CopyClip("20200101_000000.mp4");
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4", "20200101_000000.mp4"}));
    EXPECT_TRUE(SelectedIs("20200101_000000.mp4"));
    CopyClip("20210201_170018.m4a");
    ASSERT_TRUE(
        WaitForNames({"20210201_170018.mp4", "20210201_170018.m4a", "20200101_000000.mp4"}));
    CopyClip("20210201_170018_2.mp4");
    ASSERT_TRUE(WaitForNames({"20210201_170018_2.mp4", "20210201_170018.mp4", "20210201_170018.m4a",
                              "20200101_000000.mp4"}));
    EXPECT_TRUE(SelectedIs("20210201_170018_2.mp4"));
    EXPECT_TRUE(WaitForDuration("20210201_170018_2.mp4", kClipDuration));

    // A file that grows: its size follows, its duration is read once it is complete.
    const fs::path growing = folder_ / "20220101_080000.mp4";
    {
        std::ofstream out(growing, std::ios::binary);
        out << "x";
        out.flush();
        ASSERT_TRUE(
            test::WaitFor([&] { return RowOf(growing.filename()); }, kTimeoutMs));
        EXPECT_EQ(ShownOf(RowOf(growing.filename())).size, "1 B");
        out << std::string(2047, 'y');
        out.flush();
        EXPECT_TRUE(test::WaitFor(
            [&] { return ShownOf(RowOf(growing.filename())).size == "2 KB"; },
            kTimeoutMs));
    }
    // Finished the way the recorder finishes: a complete file renamed over it.
    fs::copy_file(clip_, folder_ / ".finishing");
    fs::rename(folder_ / ".finishing", growing);
    EXPECT_TRUE(WaitForDuration(growing.filename(), kClipDuration));
    EXPECT_TRUE(SelectedIs(growing.filename()));
    EXPECT_EQ(List().EntryCount(), 5);
}

TEST_F(FileListOnScreen, RenamedAwayTheRowGoesAndRenamedBackItReturnsSelected) {
    CopyClip("20200101_000000.mp4");
    CopyClip("20210201_170018.mp4");
    Open();
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4", "20200101_000000.mp4"}));
    fs::rename(folder_ / "20210201_170018.mp4", folder_ / "20210201_170018.mp4.old");
    ASSERT_TRUE(WaitForNames({"20200101_000000.mp4"}));
    fs::rename(folder_ / "20210201_170018.mp4.old", folder_ / "20210201_170018.mp4");
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4", "20200101_000000.mp4"}));
    EXPECT_TRUE(SelectedIs("20210201_170018.mp4"));
    EXPECT_TRUE(WaitForDuration("20210201_170018.mp4", kClipDuration));
    // Deleted by someone else: gone.
    fs::remove(folder_ / "20200101_000000.mp4");
    EXPECT_TRUE(WaitForNames({"20210201_170018.mp4"}));
}

// A listed file that is written to (a recording made elsewhere into the folder, a file
// repaired in place) takes the selection, as a new one does.
TEST_F(FileListOnScreen, AListedFileThatChangesIsSelected) {
    CopyClip("20200101_000000.mp4");
    CopyClip("20210201_170018.mp4");
    Open();
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4", "20200101_000000.mp4"}));
    for (const std::string name : {"20200101_000000.mp4", "20210201_170018.mp4"}) {
        SCOPED_TRACE(name);
        std::ofstream(folder_ / name, std::ios::binary | std::ios::app) << "appended";
        EXPECT_TRUE(test::WaitFor([&] { return SelectedIs(name); }, kTimeoutMs));
    }
}

TEST_F(FileListOnScreen, ARecordingFromTheWindowIsTheSelectedFirstRowWithItsRealDuration) {
    CopyClip("20210201_170018.mp4");
    Open();
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4"}));
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(test::WaitFor([&] { return CRecordArea::Instance()->State() == 1; }, kTimeoutMs));
    // Listed while it records, first and selected.
    ASSERT_TRUE(test::WaitFor([&] { return List().EntryCount() == 2; }, kTimeoutMs));
    const QString recording = List().ShowEntry(0)->Path();
    EXPECT_TRUE(List().ShowEntry(0)->IsItemSelected());
    test::WaitFor([] { return false; }, 3500);
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(test::WaitFor([&] { return CRecordArea::Instance()->State() == 0; }, kTimeoutMs));

    ASSERT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(recording.toStdString()); },
                              kTimeoutMs));
    const test::MediaSummary file = test::ReadMediaFile(recording.toStdString());
    ASSERT_TRUE(file.opened) << file.error;
    double seconds = 0;
    for (const test::StreamSummary& stream : file.streams)
        seconds = std::max(seconds, stream.endSeconds);
    ASSERT_GE(seconds, 3.0);
    const std::string name = fs::path(recording.toStdString()).filename();
    const CFileListElement* row = nullptr;
    // The duration of the finished file, whole seconds: the header may state a fraction
    // more than the last packet ends.
    const bool shown = test::WaitFor(
        [&] {
            row = List().ShowEntry(List().IndexOf(recording));
            if (row == nullptr)
                return false;
            const std::string text = ShownOf(row).duration;
            const int whole = int(seconds);
            return text == QString::asprintf("00：00：%02d", whole).toStdString() ||
                   text == QString::asprintf("00：00：%02d", whole + 1).toStdString();
        },
        kTimeoutMs);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(shown) << ShownOf(row).duration << " for " << seconds << " s";
    EXPECT_EQ(Names(), (std::vector<std::string>{name, "20210201_170018.mp4"}));
    EXPECT_TRUE(SelectedIs(name));
    EXPECT_EQ(ShownOf(row).size,
              FormatFileSize(fs::file_size(recording.toStdString())).toStdString());

    // The stop of a long recording shows its progress on the row, whichever way its path is
    // spelt, and the row's name comes back once it is over; a file elsewhere is not ours.
    const std::string elsewhere = (fs::path("/tmp") / name).string();
    List().ShowFinishing(QString::fromStdString(elsewhere), 0.5);
    EXPECT_EQ(ShownOf(row).name, name);
    const QString spelt = QString::fromStdString((folder_ / "." / name).string());
    List().ShowFinishing(spelt, 0.42);
    EXPECT_EQ(ShownOf(row).name.rfind(name, 0), 0u) << ShownOf(row).name;
    EXPECT_NE(ShownOf(row).name.find(" 42%"), std::string::npos) << ShownOf(row).name;
    List().ShowFinishing(spelt, 1.0);
    EXPECT_EQ(ShownOf(row).name, name);
}

TEST_F(FileListOnScreen, DeleteAsksThenPutsTheFileInTheTrashAndTheRowGoes) {
    CopyClip("20200101_000000.mp4");
    CopyClip("20210201_170018.mp4");
    Open();
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4", "20200101_000000.mp4"}));
    CFileListElement* row = List().ShowEntry(0);
    ASSERT_TRUE(row->ButtonsShown());
    {
        // Answered "no": nothing happens.
        MessageBoxes boxes(QMessageBox::No);
        test::ClickAt(CentreOf(row->DeleteButton()));
        ASSERT_TRUE(test::WaitFor([&] { return !boxes.Texts().empty(); }, kTimeoutMs));
        EXPECT_EQ(boxes.Texts()[0], CFileList::DeleteQuestion(true));
        EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("回收站")));
    }
    test::WaitFor([] { return false; }, 300);
    EXPECT_TRUE(fs::exists(folder_ / "20210201_170018.mp4"));
    EXPECT_EQ(List().EntryCount(), 2);

    MessageBoxes boxes(QMessageBox::Yes);
    test::ClickAt(CentreOf(row->DeleteButton()));
    ASSERT_TRUE(WaitForNames({"20200101_000000.mp4"}));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{CFileList::DeleteQuestion(true)});
    EXPECT_FALSE(fs::exists(folder_ / "20210201_170018.mp4"));
    // In the user's trash, to be taken back from there.
    EXPECT_TRUE(
        fs::exists(fs::path(test::TestHomePath()) / "data/Trash/files/20210201_170018.mp4"));
}

TEST_F(FileListOnScreen, ADeleteThatFailsSaysSoAndKeepsTheRow) {
    CopyClip("20210201_170018.mp4");
    Open();
    NotingShell shell;
    shell.trashWorks = false;
    List().SetFileShell(&shell);
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4"}));
    MessageBoxes boxes(QMessageBox::Yes);
    test::ClickAt(CentreOf(List().ShowEntry(0)->DeleteButton()));
    ASSERT_TRUE(test::WaitFor([&] { return boxes.Texts().size() == 2; }, kTimeoutMs));
    EXPECT_EQ(boxes.Texts()[0], CFileList::DeleteQuestion(true));
    EXPECT_EQ(boxes.Texts()[1], QStringLiteral("删除文件失败！请确定文件未使用后重试。"));
    EXPECT_EQ(shell.calls, std::vector<QString>{"trash " + Path("20210201_170018.mp4")});
    test::WaitFor([] { return false; }, 300);
    EXPECT_EQ(Names(), std::vector<std::string>{"20210201_170018.mp4"});
    EXPECT_TRUE(fs::exists(folder_ / "20210201_170018.mp4"));
    List().SetFileShell(nullptr);
}

TEST_F(FileListOnScreen, PlayAndShowInFolderGetThePathAsOneArgument) {
    // A folder name a shell would split and run.
    folder_ = dir_.Path() / "my films; touch pwned $(touch pwned2) 'x'";
    fs::create_directories(folder_);
    CopyClip("20210201_170018.mp4");
    Open();
    NotingShell shell;
    List().SetFileShell(&shell);
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4"}));
    CFileListElement* row = List().ShowEntry(0);
    test::ClickAt(CentreOf(row->PlayButton()));
    ASSERT_TRUE(test::WaitFor([&] { return shell.calls.size() == 1; }, kTimeoutMs));
    test::ClickAt(CentreOf(row->OpenDirButton()));
    ASSERT_TRUE(test::WaitFor([&] { return shell.calls.size() == 2; }, kTimeoutMs));
    // A double click on the row plays it too.
    const QPoint onName = row->Label(0)->mapToGlobal(row->Label(0)->rect().center());
    test::MovePointer(onName);
    test::RunCommand("xdotool click --repeat 2 --delay 60 1");
    ASSERT_TRUE(test::WaitFor([&] { return shell.calls.size() >= 3; }, kTimeoutMs));
    const QString path = Path("20210201_170018.mp4");
    EXPECT_EQ(shell.calls, (std::vector<QString>{"open " + path, "show " + path, "open " + path}));
    List().SetFileShell(nullptr);

    // The desktop's own services hand the path on as one URL: play opens the file, showing
    // it without a file manager opens its folder.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    DesktopFileShell desktop;
    EXPECT_TRUE(desktop.Open(path));
    desktop.ShowInFolder(path);
    EXPECT_TRUE(test::WaitFor([&] { return catcher.urls.size() == 2; }, kTimeoutMs));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 2u);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), path);
    EXPECT_EQ(catcher.urls[1].toLocalFile(), QString::fromStdString(folder_.string()));
    EXPECT_FALSE(fs::exists(dir_.Path() / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned2"));
}

// People keep thousands of recordings: the list holds a small entry for each and row
// controls only for what is in view, which show other files as it scrolls.
TEST_F(FileListOnScreen, ThousandsOfRecordingsGetRowControlsOnlyForTheRowsInView) {
    constexpr int kFiles = 3000;
    const QDateTime oldest(QDate(2020, 1, 1), QTime(0, 0));
    auto nameOf = [&](int k) {
        return oldest.addSecs(qint64(k) * 61).toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString() +
               ".mp4";
    };
    for (int k = 0; k < kFiles; ++k)
        std::ofstream(folder_ / nameOf(k)) << "x";
    Open();
    ASSERT_EQ(List().EntryCount(), kFiles);
    const int inView = List().height() / 36 + 1;
    EXPECT_LE(List().RowControls(), inView + 2);
    EXPECT_EQ(ShownOf(List().ShowEntry(0)).name, nameOf(kFiles - 1)) << "newest first";
    EXPECT_TRUE(SelectedIs(nameOf(kFiles - 1)));

    // The far end: the same few row controls show the oldest files.
    EXPECT_EQ(ShownOf(List().ShowEntry(kFiles - 1)).name, nameOf(0));
    EXPECT_EQ(ShownOf(List().ShowEntry(kFiles - 2)).name, nameOf(1));
    EXPECT_LE(List().RowControls(), inView + 2);

    // Scrolled by the wheel from the top, a click on the row under the pointer selects the
    // file that row shows.
    List().ShowEntry(0);
    const QPoint middle = CentreOf(&List());
    test::MovePointer(middle);
    test::RunCommand("xdotool click --repeat 20 --delay 20 5");
    ASSERT_TRUE(test::WaitFor([&] { return List().GetScrollPos() >= 20 * 24; }, kTimeoutMs))
        << List().GetScrollPos();
    CFileListElement* row = nullptr;
    for (QWidget* hit = List().FindControlAt(List().mapFromGlobal(middle));
         hit != nullptr && row == nullptr; hit = hit->parentWidget())
        row = dynamic_cast<CFileListElement*>(hit);
    ASSERT_NE(row, nullptr);
    const int shown = List().IndexOf(row->Path());
    EXPECT_GE(shown, 20 * 24 / 36) << "the rows show files further down";
    test::ClickAt(middle);
    ASSERT_TRUE(test::WaitFor([&] { return List().Selected() == shown; }, kTimeoutMs));
    EXPECT_EQ(ShownOf(row).name, List().Entry(shown)->name.toStdString());
    EXPECT_TRUE(row->IsItemSelected());
    QTest::qWait(100);
    ASSERT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/file_list_scrolled.png"));

    // A file far down that changes takes the selection and comes into view.
    std::ofstream(folder_ / nameOf(5), std::ios::app) << "more";
    ASSERT_TRUE(test::WaitFor([&] { return List().Selected() == kFiles - 1 - 5; }, kTimeoutMs));
    const CFileListElement* changed = List().RowOf(kFiles - 1 - 5);
    ASSERT_NE(changed, nullptr) << "scrolled into view";
    EXPECT_EQ(ShownOf(changed).name, nameOf(5));
    EXPECT_LE(List().RowControls(), inView + 2);
}

TEST_F(FileListOnScreen, AnotherFolderIsListedAndFollowedInstead) {
    CopyClip("20210201_170018.mp4");
    Open();
    ASSERT_TRUE(WaitForNames({"20210201_170018.mp4"}));
    const fs::path other = dir_.Path() / "other";
    fs::create_directories(other);
    fs::copy_file(clip_, other / "20220101_000000.m4a");
    List().SetFolder(QString::fromStdString(other.string()));
    EXPECT_EQ(Names(), std::vector<std::string>{"20220101_000000.m4a"});
    // The old folder is no longer followed, the new one is.
    CopyClip("20230101_000000.mp4");
    fs::copy_file(clip_, other / "20230101_000000.mp4");
    EXPECT_TRUE(WaitForNames({"20230101_000000.mp4", "20220101_000000.m4a"}));
    folder_ = other;
    EXPECT_TRUE(WaitForDuration("20230101_000000.mp4", kClipDuration));
    // A folder that cannot be listed leaves the list empty.
    List().SetFolder(QString::fromStdString((dir_.Path() / "missing").string()));
    EXPECT_EQ(List().EntryCount(), 0);
    EXPECT_FALSE(List().Watching());
}

}  // namespace
}  // namespace orvane

#include "file_list_x11_test.moc"
