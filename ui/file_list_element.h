// CFileListElement: one row of the recorded-files list, built from file_list_item.xml: the
// file's name, its duration as hours, minutes and seconds, its size, and the play, show in
// folder and delete buttons that show while the row is selected or under the pointer. Its
// user data is the file's path, its tag the place it sorts at.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

#include "toolkit/list_container_element_ui.h"

namespace orvane {

class CButtonUI;
class CLabelUI;
struct FileListEntry;

class CFileListElement : public CListContainerElementUI {
  public:
    QString GetClass() const override { return QStringLiteral("FileListElementUI"); }

    // Looks up the row's controls; false when the layout lacks one.
    bool BindControls();
    // Shows `entry`, selected or not. The list's rows show whichever entries are in view.
    void Show(const FileListEntry& entry, bool selected);
    QString Path() const { return GetUserData(); }
    int64_t Key() const { return int64_t(GetTag()); }

    void ShowName(const QString& name);
    // The file is being made a standard one after its recording stopped: `percent` done, or
    // a negative value once that is over.
    void ShowFinishing(int percent);
    void ShowSize(uint64_t bytes);
    // A negative duration is unknown: the duration column stays empty.
    void ShowDuration(int64_t microseconds);
    uint64_t SizeBytes() const { return sizeBytes_; }

    CButtonUI* PlayButton() const { return play_; }
    CButtonUI* OpenDirButton() const { return openDir_; }
    CButtonUI* DeleteButton() const { return delete_; }
    CLabelUI* Label(int column) const { return labels_[size_t(column)]; }
    // The row's buttons show while it is selected or under the pointer.
    bool ButtonsShown() const;

    void SetItemSelected(bool selected) override;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void UpdateLook();

    // file, time1 … time5, size
    std::array<CLabelUI*, 7> labels_{};
    std::array<QColor, 7> skinColors_{};
    CControlUI* buttons_ = nullptr;
    CButtonUI* play_ = nullptr;
    CButtonUI* openDir_ = nullptr;
    CButtonUI* delete_ = nullptr;
    uint64_t sizeBytes_ = 0;
    QString name_;
};

}  // namespace orvane
