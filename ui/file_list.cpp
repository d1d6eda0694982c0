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
    // The base class deletes the row controls; nothing lays them out meanwhile.
    laying_ = true;
    rows_.clear();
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

const FileListEntry* CFileList::Entry(int index) const {
    return index >= 0 && index < EntryCount() ? entries_[size_t(index)].get() : nullptr;
}

int CFileList::IndexOf(const QString& path) const {
    const FileListEntry* entry = byPath_.value(path, nullptr);
    if (entry == nullptr)
        return -1;
    // To the first entry of its time, then along those of the same time.
    auto at = std::lower_bound(
        entries_.begin(), entries_.end(), entry->key,
        [](const std::unique_ptr<FileListEntry>& e, int64_t key) { return e->key > key; });
    for (; at != entries_.end() && (*at)->key == entry->key; ++at) {
        if (at->get() == entry)
            return int(at - entries_.begin());
    }
    return -1;
}

int CFileList::Selected() const {
    return selected_ ? IndexOf(selected_->path) : -1;
}

bool CFileList::SelectItem(int index, bool notify) {
    const FileListEntry* entry = Entry(index);
    if (index >= 0 && entry == nullptr)
        return false;
    const int previous = Selected();
    if (index == previous)
        return true;
    selected_ = entry;
    LayoutChildren();
    if (notify)
        SendNotify(notify::kItemSelect, uintptr_t(index), previous);
    return true;
}

CFileListElement* CFileList::ShowEntry(int index) {
    if (Entry(index) == nullptr)
        return nullptr;
    const int height = RowHeight();
    const int room = InnerRect().height();
    const int top = index * height;
    const int before = GetScrollPos();
    if (top < before)
        SetScrollPos(top);
    else if (top + height > before + room)
        SetScrollPos(top + height - room);
    if (GetScrollPos() == before)  // a scroll has laid the rows out already
        LayoutChildren();
    return RowOf(index);
}

CFileListElement* CFileList::RowOf(int index) const {
    const int place = index - first_;
    if (Entry(index) == nullptr || place < 0 || place >= int(rows_.size()))
        return nullptr;
    CFileListElement* row = rows_[size_t(place)];
    return row->IsVisible() ? row : nullptr;
}

int CFileList::GetItemIndexOf(IListItemUI* item) const {
    for (size_t place = 0; place < rows_.size(); ++place) {
        if (item != nullptr && rows_[place] == item->AsControl())
            return Entry(first_ + int(place)) ? first_ + int(place) : -1;
    }
    return -1;
}

void CFileList::LayoutChildren() {
    if (laying_)
        return;
    if (rows_.empty()) {
        // The first row control tells the rows' height.
        laying_ = true;
        MakeRow();
        laying_ = false;
    }
    const QRect inner = InnerRect();
    const int height = RowHeight();
    if (height <= 0) {
        CListUI::LayoutChildren();
        return;
    }
    const int count = EntryCount();
    first_ = std::min(GetScrollPos() / height, count);
    // The rows in view, a part-shown one at each end.
    const int wanted = std::min(count - first_, inner.height() / height + 2);
    laying_ = true;
    while (int(rows_.size()) < wanted && MakeRow() != nullptr) {
    }
    for (size_t place = 0; place < rows_.size(); ++place) {
        CFileListElement* row = rows_[place];
        const int index = first_ + int(place);
        if (int(place) >= wanted) {
            row->SetVisible(false);
            continue;
        }
        const FileListEntry& entry = *entries_[size_t(index)];
        row->Show(entry, &entry == selected_);
        row->SetVisible(true);
        PlaceChild(row, QRect(inner.left(), inner.top() + index * height, inner.width(), height));
    }
    laying_ = false;
    // A shorter list may pull the view up: that lays the rows out once more.
    SetContentHeight(count * height);
}

int CFileList::RowHeight() const {
    return rows_.empty() ? 0 : rows_.front()->GetFixedHeight();
}

CFileListElement* CFileList::MakeRow() {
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
    if (!CListUI::AddAt(row, GetCount())) {
        delete row;
        return nullptr;
    }
    if (!row->BindControls() || row->GetFixedHeight() <= 0) {
        Remove(row);
        return nullptr;
    }
    row->AddNotifyDelegate([this, row](TNotifyUI& msg) { OnRowEvent(msg, row); });
    for (CButtonUI* button : {row->PlayButton(), row->OpenDirButton(), row->DeleteButton()})
        button->AddNotifyDelegate([this, row](TNotifyUI& msg) { OnRowEvent(msg, row); });
    rows_.push_back(row);
    return row;
}

void CFileList::Refresh(const FileListEntry& entry) {
    if (CFileListElement* row = RowOf(IndexOf(entry.path)))
        row->Show(entry, &entry == selected_);
}

bool CFileList::ScanFolder() {
    const bool listed = ListFolder();
    LayoutChildren();
    return listed;
}

bool CFileList::ListFolder() {
    RemoveAllEntries();
    const QDir dir(folder_);
    if (folder_.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        const std::optional<RecordingStamp> stamp = ParseRecordingName(info.fileName());
        if (!stamp)
            continue;
        auto entry = std::make_unique<FileListEntry>();
        entry->path = dir.filePath(info.fileName());
        entry->name = info.fileName();
        entry->key = stamp->Key();
        entry->sizeBytes = uint64_t(info.size());
        entries_.push_back(std::move(entry));
    }
    // Newest first; entries of the same time in the order they were found, as if added one by
    // one.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a->key > b->key; });
    for (const auto& entry : entries_) {
        byPath_.insert(entry->path, entry.get());
        prober_->Request(entry->path);
    }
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
    // A batch may tell of thousands of files: the view follows once, to the last file it
    // names that is still there.
    QString toSelect;
    for (const FolderChange& change : changes) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(change.name));
        switch (change.kind) {
            case Kind::Rescan: {
                const QString keep = selected_ ? selected_->path : QString();
                ScanFolder();
                SelectItem(IndexOf(keep));
                toSelect.clear();
                break;
            }
            case Kind::Removed: {
                const QString path = QDir(folder_).filePath(name);
                // Renamed away and back before this is seen: the entry stays.
                if (byPath_.contains(path) && !QFileInfo::exists(path))
                    RemoveEntry(path);
                break;
            }
            case Kind::Created:
            case Kind::Modified:
            case Kind::Closed:
            case Kind::MovedIn: {
                // The file the folder just told of, new or changed, is where the user's eye
                // goes: a recording being made stays selected and in view while it grows, a
                // finished one that takes the place of its unfinished form is selected, so
                // is a file that comes back under its name. A closed or renamed file is
                // complete: its duration is read at once.
                const bool complete = change.kind == Kind::Closed || change.kind == Kind::MovedIn;
                if (const FileListEntry* entry =
                        AddOrUpdateFile(name, complete ? Probe::Now : Probe::WhenQuiet))
                    toSelect = entry->path;
                break;
            }
        }
    }
    const int index = IndexOf(toSelect);
    if (index >= 0) {
        SelectItem(index);
        ShowEntry(index);
    } else {
        LayoutChildren();
    }
}

FileListEntry* CFileList::AddOrUpdateFile(const QString& name, Probe probe) {
    const std::optional<RecordingStamp> stamp = ParseRecordingName(name);
    if (!stamp)
        return nullptr;
    const QString path = QDir(folder_).filePath(name);
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    FileListEntry* entry = byPath_.value(path, nullptr);
    if (entry == nullptr) {
        auto made = std::make_unique<FileListEntry>();
        made->path = path;
        made->name = name;
        made->key = stamp->Key();
        entry = made.get();
        // Before the first older entry: among equal times a new one goes after the others.
        const auto at = std::upper_bound(
            entries_.begin(), entries_.end(), entry->key,
            [](int64_t key, const std::unique_ptr<FileListEntry>& e) { return key > e->key; });
        entries_.insert(at, std::move(made));
        byPath_.insert(path, entry);
    }
    entry->sizeBytes = uint64_t(info.size());
    if (probe == Probe::Now) {
        entry->growingSinceMs = 0;
        growing_.remove(path);
        prober_->Request(path);
    } else {
        entry->growingSinceMs = NowMs();
        growing_.insert(path);
        if (!quietTimer_.isActive())
            quietTimer_.start();
    }
    return entry;
}

void CFileList::RemoveEntry(const QString& path) {
    const int index = IndexOf(path);
    if (index < 0)
        return;
    if (selected_ == entries_[size_t(index)].get())
        selected_ = nullptr;
    byPath_.remove(path);
    growing_.remove(path);
    entries_.erase(entries_.begin() + index);
}

void CFileList::RemoveAllEntries() {
    selected_ = nullptr;
    byPath_.clear();
    entries_.clear();
    growing_.clear();
    quietTimer_.stop();
    prober_->Forget();
    SetScrollPos(0);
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
    // Entries are known by the list's own spelling of the path.
    const QFileInfo file(path);
    if (QDir(file.absolutePath()) != QDir(folder_))
        return;
    if (FileListEntry* entry = byPath_.value(QDir(folder_).filePath(file.fileName()), nullptr)) {
        entry->finishingPercent = done >= 1.0 ? -1 : int(done * 100);
        Refresh(*entry);
    }
}

void CFileList::OnProbed(const QString& path, int64_t durationUs) {
    FileListEntry* entry = byPath_.value(path, nullptr);
    // A file that started growing again is read again once it is quiet.
    if (entry != nullptr && entry->growingSinceMs == 0) {
        entry->durationUs = durationUs;
        Refresh(*entry);
    }
}

void CFileList::ProbeQuietFiles() {
    const int64_t now = NowMs();
    for (auto it = growing_.begin(); it != growing_.end();) {
        FileListEntry* entry = byPath_.value(*it, nullptr);
        if (entry == nullptr) {
            it = growing_.erase(it);
        } else if (now - entry->growingSinceMs >= kQuietMs) {
            entry->growingSinceMs = 0;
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
