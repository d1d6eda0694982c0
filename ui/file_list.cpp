#include "ui/file_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <chrono>

#include "toolkit/button_ui.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"
#include "ui/duration_prober.h"
#include "ui/file_list_element.h"
#include "ui/file_shell.h"
#include "ui/recording_file_name.h"

namespace orvane {

namespace {

// A file that has not grown for this long is taken as finished enough to read its duration.
constexpr int64_t kQuietMs = 2000;
constexpr int kQuietCheckMs = 500;
const QString kDoubleClick = QStringLiteral("dbclick");

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CFileList::CFileList() {
    instance_ = this;
    prober_ = std::make_unique<DurationProber>([this](QString path, int64_t durationUs) {
        QMetaObject::invokeMethod(
            this, [this, path = std::move(path), durationUs] { OnProbed(path, durationUs); },
            Qt::QueuedConnection);
    });
    quietTimer_.setInterval(kQuietCheckMs);
    QObject::connect(&quietTimer_, &QTimer::timeout, this, [this] { ProbeQuietFiles(); });
    SetFileShell(nullptr);
}

CFileList::~CFileList() {
    StopWatching();
    // Joined before the rows go: no result of the prober is on its way after this.
    prober_.reset();
    if (instance_ == this)
        instance_ = nullptr;
}

void CFileList::SetFileShell(FileShell* shell) {
    if (shell == nullptr) {
        if (desktopShell_ == nullptr)
            desktopShell_ = std::make_unique<DesktopFileShell>();
        shell = desktopShell_.get();
    }
    shell_ = shell;
}

void CFileList::SetFolder(const QString& folder) {
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (Watching() && clean == folder_)
        return;
    StopWatching();
    folder_ = clean;
    // Watched before it is listed, so that a file made in between is not missed.
    StartWatching();
    ScanFolder();
}

CControlUI* CFileList::CreateControl(const QString& className) {
    return className == u"FileListElement" ? new CFileListElement : nullptr;
}

CFileListElement* CFileList::Row(int index) const {
    return dynamic_cast<CFileListElement*>(GetItemAt(index));
}

CFileListElement* CFileList::FindRow(const QString& path) const {
    return rows_.value(path, nullptr);
}

bool CFileList::ScanFolder() {
    // One layout for the whole folder: row by row it would cost the square of its size.
    HoldLayout(true);
    const bool listed = ListFolder();
    HoldLayout(false);
    return listed;
}

bool CFileList::ListFolder() {
    RemoveAllRows();
    const QDir dir(folder_);
    if (folder_.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    struct Entry {
        int64_t key;
        QString name;
    };
    std::vector<Entry> entries;
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (auto stamp = ParseRecordingName(name))
            entries.push_back({stamp->Key(), name});
    }
    // Newest first; rows of the same key in the order they were found, as if added one by one.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key > b.key; });
    for (const Entry& entry : entries)
        AddOrUpdateFile(entry.name, false, Probe::Now);
    return true;
}

bool CFileList::StartWatching() {
    StopWatching();
    if (folder_.isEmpty())
        return false;
    const uint64_t generation = ++watchGeneration_;
    return watcher_.Start(QFile::encodeName(folder_).toStdString(),
                          [this, generation](std::vector<FolderChange> changes) {
                              QMetaObject::invokeMethod(
                                  this,
                                  [this, generation, changes = std::move(changes)] {
                                      if (generation == watchGeneration_)
                                          ApplyChanges(changes);
                                  },
                                  Qt::QueuedConnection);
                          });
}

void CFileList::StopWatching() {
    watcher_.Stop();
    // Whatever the stopped watcher still has on its way belongs to the old watch.
    ++watchGeneration_;
}

void CFileList::ApplyChanges(const std::vector<FolderChange>& changes) {
    using Kind = FolderChange::Kind;
    for (const FolderChange& change : changes) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(change.name));
        switch (change.kind) {
            case Kind::Rescan: {
                const CFileListElement* selected = Row(GetCurSel());
                const QString keep = selected ? selected->Path() : QString();
                ScanFolder();
                if (CFileListElement* row = FindRow(keep))
                    SelectItem(GetItemIndex(row));
                break;
            }
            case Kind::Removed: {
                CFileListElement* row = FindRow(QDir(folder_).filePath(name));
                // Renamed away and back before this is seen: the row stays.
                if (row != nullptr && !QFileInfo::exists(row->Path()))
                    RemoveRow(row);
                break;
            }
            case Kind::Created:
            case Kind::Modified:
                AddOrUpdateFile(name, true, Probe::WhenQuiet);
                break;
            case Kind::Closed:
                AddOrUpdateFile(name, true, Probe::Now);
                break;
            case Kind::MovedIn:
                // A finished recording takes the place of its unfinished form, or a file
                // comes back under its name: either way the user's eye goes to it.
                AddOrUpdateFile(name, true, Probe::Now);
                break;
        }
    }
}

CFileListElement* CFileList::AddOrUpdateFile(const QString& name, bool select, Probe probe) {
    const std::optional<RecordingStamp> stamp = ParseRecordingName(name);
    if (!stamp)
        return nullptr;
    const QString path = QDir(folder_).filePath(name);
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    CFileListElement* row = FindRow(path);
    const bool made = row == nullptr;
    if (made) {
        row = MakeRow(path, name, stamp->Key());
        if (row == nullptr)
            return nullptr;
    }
    row->ShowSize(uint64_t(info.size()));
    if (probe == Probe::Now) {
        row->growingSinceMs = 0;
        growing_.remove(path);
        prober_->Request(path);
    } else {
        row->growingSinceMs = NowMs();
        growing_.insert(path);
        if (!quietTimer_.isActive())
            quietTimer_.start();
    }
    // The file the folder just told of, new or changed, is where the user's eye goes: the
    // recording being made stays selected and in view while it grows.
    if (select)
        Select(row);
    return row;
}

CFileListElement* CFileList::MakeRow(const QString& path, const QString& name, int64_t key) {
    if (itemXml_.isEmpty()) {
        if (const CResourceZip* zip = CRenderEngine::ResourceZip())
            itemXml_ = zip->Read(QStringLiteral("file_list_item.xml")).value_or(QByteArray());
    }
    CControlUI* control = CDialogBuilder::CreateFromXml(itemXml_, this, GetManager());
    auto* row = dynamic_cast<CFileListElement*>(control);
    if (row == nullptr) {
        delete control;
        return nullptr;
    }
    row->SetTag(uintptr_t(key));
    row->SetUserData(path);
    // Before the first older row: among equal keys a new row goes after the others.
    int low = 0, high = GetCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        const CFileListElement* other = Row(middle);
        if (other != nullptr && other->Key() >= key)
            low = middle + 1;
        else
            high = middle;
    }
    if (!AddAt(row, low)) {
        delete row;
        return nullptr;
    }
    if (!row->BindControls()) {
        Remove(row);
        return nullptr;
    }
    row->ShowName(name);
    row->ShowDuration(-1);
    row->AddNotifyDelegate([this, row](TNotifyUI& msg) { OnRowEvent(msg, row); });
    for (CButtonUI* button : {row->PlayButton(), row->OpenDirButton(), row->DeleteButton()})
        button->AddNotifyDelegate([this, row](TNotifyUI& msg) { OnRowEvent(msg, row); });
    rows_.insert(path, row);
    return row;
}

void CFileList::RemoveRow(CFileListElement* row) {
    rows_.remove(row->Path());
    growing_.remove(row->Path());
    Remove(row);
}

void CFileList::RemoveAllRows() {
    rows_.clear();
    growing_.clear();
    quietTimer_.stop();
    prober_->Forget();
    RemoveAll();
}

void CFileList::Select(CFileListElement* row) {
    const int index = GetItemIndex(row);
    if (index < 0)
        return;
    SelectItem(index);
    // Scrolled so that the whole row shows.
    const QRect area = rect().marginsRemoved(GetInset());
    const QRect place = row->geometry();
    if (place.top() < area.top())
        SetScrollPos(GetScrollPos() - (area.top() - place.top()));
    else if (place.bottom() > area.bottom())
        SetScrollPos(GetScrollPos() + (place.bottom() - area.bottom()));
}

void CFileList::OnRowEvent(TNotifyUI& msg, CFileListElement* row) {
    void (CFileList::*action)(const QString&) = nullptr;
    if (msg.sType == notify::kClick && msg.pSender == row->PlayButton())
        action = &CFileList::Play;
    else if (msg.sType == kDoubleClick && msg.pSender == row)
        action = &CFileList::Play;
    else if (msg.sType == notify::kClick && msg.pSender == row->OpenDirButton())
        action = &CFileList::ShowInFolder;
    else if (msg.sType == notify::kClick && msg.pSender == row->DeleteButton())
        action = &CFileList::Delete;
    if (action == nullptr)
        return;
    // Later, from the event loop: a question box runs its own loop, in which the watcher
    // may remove this very row and its button, still inside its click handler here.
    QMetaObject::invokeMethod(
        this, [this, action, path = row->Path()] { (this->*action)(path); }, Qt::QueuedConnection);
}

void CFileList::ShowFinishing(const QString& path, double done) {
    // Rows are known by the list's own spelling of the path.
    const QFileInfo file(path);
    if (QDir(file.absolutePath()) != QDir(folder_))
        return;
    if (CFileListElement* row = FindRow(QDir(folder_).filePath(file.fileName())))
        row->ShowFinishing(done >= 1.0 ? -1 : int(done * 100));
}

void CFileList::OnProbed(const QString& path, int64_t durationUs) {
    CFileListElement* row = FindRow(path);
    // A file that started growing again is read again once it is quiet.
    if (row != nullptr && row->growingSinceMs == 0)
        row->ShowDuration(durationUs);
}

void CFileList::ProbeQuietFiles() {
    const int64_t now = NowMs();
    for (auto it = growing_.begin(); it != growing_.end();) {
        CFileListElement* row = FindRow(*it);
        if (row == nullptr) {
            it = growing_.erase(it);
        } else if (now - row->growingSinceMs >= kQuietMs) {
            row->growingSinceMs = 0;
            prober_->Request(*it);
            it = growing_.erase(it);
        } else {
            ++it;
        }
    }
    if (growing_.isEmpty())
        quietTimer_.stop();
}

void CFileList::Play(const QString& path) {
    shell_->Open(path);
}

void CFileList::ShowInFolder(const QString& path) {
    shell_->ShowInFolder(path);
}

QString CFileList::DeleteQuestion(bool toTrash) {
    return toTrash ? QCoreApplication::translate("CFileList",
                                                 "确定要删除该文件吗？\n文件将移到回收站。")
                   : QCoreApplication::translate(
                         "CFileList", "确定要删除该文件吗？\n这里没有回收站，文件将被永久删除。");
}

QString CFileList::DeleteFailedText() {
    return QCoreApplication::translate("CFileList", "删除文件失败！请确定文件未使用后重试。");
}

void CFileList::Delete(const QString& path) {
    QWidget* owner = window();
    const QString title = owner ? owner->windowTitle() : QString();
    const bool toTrash = shell_->HasTrash(path);
    if (QMessageBox::question(owner, title, DeleteQuestion(toTrash),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    const bool done = toTrash ? shell_->MoveToTrash(path) : shell_->Remove(path);
    if (!done)
        QMessageBox::critical(owner, title, DeleteFailedText());
}

}  // namespace orvane
