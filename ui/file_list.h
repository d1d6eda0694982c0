// CFileList: the list of recordings in the output folder at the bottom of the main window,
// newest first, each with its duration and size and the buttons to play it, show it in the
// file manager or delete it. It scans the folder, then follows it live. Created by the
// control factory; reachable process-wide while it exists.
//
// People keep thousands of recordings, so the list keeps one small entry per file and builds
// row controls only for the rows in view: as it scrolls, the same few rows show other
// entries. Indexes below are entry indexes, newest first.
//
// Threads: the list and its rows live on the UI thread. Two threads of its own feed it: the
// folder watcher (inotify) and the duration prober (libavformat). Each hands its results to
// the UI thread as queued calls carrying copies; the list changes only there. A file that is
// still being written is probed once it has stopped growing for a while, or at once when its
// writer closes it or a finished file is renamed into its place. StopWatching and the
// destructor join the threads, so nothing of theirs arrives afterwards for another folder.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

#include "platform/folder_watcher.h"
#include "toolkit/dialog_builder_callback.h"
#include "toolkit/list_ui.h"

namespace orvane {

class CFileListElement;
class DurationProber;
class FileShell;
struct TNotifyUI;

// What the list knows of one recording; a row in view shows it.
struct FileListEntry {
    QString path;
    QString name;
    int64_t key = 0;  // the time in its name: the list's order
    uint64_t sizeBytes = 0;
    int64_t durationUs = -1;  // unknown until probed
    int finishingPercent = -1;  // being made a standard file; -1: not
    // When it last grew (steady milliseconds), 0 once its duration has been asked for.
    int64_t growingSinceMs = 0;
};

class CFileList : public CListUI, private IDialogBuilderCallback {
  public:
    CFileList();
    ~CFileList() override;
    static CFileList* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("FileListUI"); }

    // Shows and follows `folder`: rescans and watches it again, unless it is the folder
    // already being watched. The settings page calls it when the user picks a folder.
    void SetFolder(const QString& folder);
    const QString& Folder() const { return folder_; }
    // Lists the folder anew; false (and an empty list) when it cannot be read.
    bool ScanFolder();
    // False when the folder cannot be watched; the list then stays as it is.
    bool StartWatching();
    void StopWatching();
    bool Watching() const { return watcher_.Watching(); }

    // The desktop services the row buttons use; null gives back the desktop's own. Not owned.
    void SetFileShell(FileShell* shell);

    // The recordings listed, newest first.
    int EntryCount() const { return int(entries_.size()); }
    const FileListEntry* Entry(int index) const;
    // -1 when `path` is not listed.
    int IndexOf(const QString& path) const;
    // The selected entry, -1 for none.
    int Selected() const;
    // Selects entry `index` (a negative index clears the selection); a click on a row calls
    // it too. The view stays where it is: ShowEntry scrolls.
    bool SelectItem(int index, bool notify = true) override;
    // Scrolls so that the whole row of entry `index` shows; that row, null for no entry.
    CFileListElement* ShowEntry(int index);
    // The row that shows entry `index` now; null when it is out of view.
    CFileListElement* RowOf(int index) const;
    // The row controls that exist: those in view and a spare.
    int RowControls() const { return int(rows_.size()); }

    // The recording at `path` is being made a standard file: `done` from 0 to 1.
    void ShowFinishing(const QString& path, double done);

    // What the row buttons do, for the file at `path`.
    void Play(const QString& path);
    void ShowInFolder(const QString& path);
    // Asks first; on failure says so and keeps the row (the watcher removes it once the
    // file is gone).
    void Delete(const QString& path);

    // The texts of the questions and messages.
    static QString DeleteQuestion(bool toTrash);
    static QString DeleteFailedText();

    void LayoutChildren() override;
    int GetItemIndexOf(IListItemUI* item) const override;

  private:
    enum class Probe { Now, WhenQuiet };

    CControlUI* CreateControl(const QString& className) override;
    bool ListFolder();
    void ApplyChanges(const std::vector<FolderChange>& changes);
    // The entry of `name` in the folder, made when missing, with its size now; null when the
    // file is not one of ours or is gone. The caller lays the rows out.
    FileListEntry* AddOrUpdateFile(const QString& name, Probe probe);
    // The caller lays the rows out.
    void RemoveEntry(const QString& path);
    void RemoveAllEntries();
    // A row control more, from file_list_item.xml; null when the layout cannot be built.
    CFileListElement* MakeRow();
    int RowHeight() const;
    // Shows the entry again in the row that has it in view, if one does.
    void Refresh(const FileListEntry& entry);
    void OnRowEvent(TNotifyUI& msg, CFileListElement* row);
    void OnProbed(const QString& path, int64_t durationUs);
    void ProbeQuietFiles();

    inline static CFileList* instance_ = nullptr;
    QString folder_;
    QByteArray itemXml_;
    // Newest first: descending key, and among equal keys in the order they came.
    std::vector<std::unique_ptr<FileListEntry>> entries_;
    QHash<QString, FileListEntry*> byPath_;
    const FileListEntry* selected_ = nullptr;
    // The row controls, in order from the top of the view; each shows entry first_ + its place.
    std::vector<CFileListElement*> rows_;
    int first_ = 0;
    bool laying_ = false;
    // Paths of entries whose files are still growing.
    QSet<QString> growing_;
    QTimer quietTimer_;
    FolderWatcher watcher_;
    // Changes of an earlier watch that arrive late are dropped.
    uint64_t watchGeneration_ = 0;
    std::unique_ptr<DurationProber> prober_;
    std::unique_ptr<FileShell> desktopShell_;
    FileShell* shell_ = nullptr;
};

}  // namespace orvane
