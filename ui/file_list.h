// CFileList: the list of recordings in the output folder at the bottom of the main window,
// newest first, each with its duration and size and the buttons to play it, show it in the
// file manager or delete it. It scans the folder, then follows it live. Created by the
// control factory; reachable process-wide while it exists.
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

    CFileListElement* Row(int index) const;
    CFileListElement* FindRow(const QString& path) const;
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

  private:
    enum class Probe { Now, WhenQuiet };

    CControlUI* CreateControl(const QString& className) override;
    bool ListFolder();
    void ApplyChanges(const std::vector<FolderChange>& changes);
    // The row of `name` in the folder, made when missing, and selected (and scrolled into
    // view) with `select`; null when the file is not one of ours or is gone.
    CFileListElement* AddOrUpdateFile(const QString& name, bool select, Probe probe);
    CFileListElement* MakeRow(const QString& path, const QString& name, int64_t key);
    void RemoveRow(CFileListElement* row);
    void RemoveAllRows();
    void OnRowEvent(TNotifyUI& msg, CFileListElement* row);
    void OnProbed(const QString& path, int64_t durationUs);
    void ProbeQuietFiles();
    void Select(CFileListElement* row);

    inline static CFileList* instance_ = nullptr;
    QString folder_;
    QByteArray itemXml_;
    QHash<QString, CFileListElement*> rows_;
    // Paths of rows whose files are still growing.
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
