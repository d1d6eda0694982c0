/*
 * Fills one row widget from a list entry and keeps its colours and buttons in step with selection
 * and hovering. BindControls has to succeed first, since the Show functions write to the labels
 * without checking them. A row is reused for other entries, so Show sets every column anew.
 * Selection, enter and leave all end in UpdateLook, which derives the look from the current state.
 */
#include "ui/file_list_element.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include "toolkit/button_ui.h"
#include "toolkit/label_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/file_list.h"
#include "ui/recording_file_name.h"

namespace orvane {

namespace {

// The order is fixed: the Show functions address labels_ by these positions, 0 for the name, 1 to
// 5 for the duration and 6 for the size.
const char* const kLabelNames[] = {"file", "time1", "time2", "time3", "time4", "time5", "size"};
// The text of a selected row: the skin's accent.
const QColor kSelectedText(0xFF1D4ED8);
// Between hours, minutes and seconds.
const QString kTimeSeparator = QStringLiteral("：");

}  // namespace

bool CFileListElement::BindControls() {
    auto find = [this](const char* name) {
        return CPaintManagerUI::FindSubControlByName(this, QString::fromLatin1(name));
    };
    for (size_t k = 0; k < labels_.size(); ++k) {
        labels_[k] = dynamic_cast<CLabelUI*>(find(kLabelNames[k]));
        if (labels_[k] == nullptr)
            return false;
        // Kept so that UpdateLook can put back each label's own colour when the selection goes.
        skinColors_[k] = labels_[k]->GetColor(QStringLiteral("textcolor"));
    }
    buttons_ = find("btns");
    play_ = dynamic_cast<CButtonUI*>(find("play"));
    openDir_ = dynamic_cast<CButtonUI*>(find("open_dir"));
    delete_ = dynamic_cast<CButtonUI*>(find("del"));
    if (buttons_ == nullptr || play_ == nullptr || openDir_ == nullptr || delete_ == nullptr)
        return false;
    UpdateLook();
    return true;
}

void CFileListElement::Show(const FileListEntry& entry, bool selected) {
    SetUserData(entry.path);
    SetTag(uintptr_t(entry.key));
    // Set before ShowFinishing, which builds the label's text from name_.
    name_ = entry.name;
    ShowFinishing(entry.finishingPercent);
    ShowSize(entry.sizeBytes);
    ShowDuration(entry.durationUs);
    if (IsItemSelected() != selected)
        SetItemSelected(selected);
}

void CFileListElement::ShowName(const QString& name) {
    name_ = name;
    labels_[0]->SetText(name);
}

void CFileListElement::ShowFinishing(int percent) {
    labels_[0]->SetText(
        percent < 0
            ? name_
            : QCoreApplication::translate("CFileList", "%1  正在保存 %2%").arg(name_).arg(percent));
}

void CFileListElement::ShowSize(uint64_t bytes) {
    sizeBytes_ = bytes;
    labels_[6]->SetText(FormatFileSize(bytes));
}

void CFileListElement::ShowDuration(int64_t microseconds) {
    const DurationText text = FormatDuration(microseconds);
    // Empty hours mark an unknown duration. The separators are blanked too, or a reused row would
    // show two bare colons.
    const bool known = !text.hours.isEmpty();
    labels_[1]->SetText(text.hours);
    labels_[2]->SetText(known ? kTimeSeparator : QString());
    labels_[3]->SetText(text.minutes);
    labels_[4]->SetText(known ? kTimeSeparator : QString());
    labels_[5]->SetText(text.seconds);
}

bool CFileListElement::ButtonsShown() const {
    // One button answers for all three, because UpdateLook gives them the same visibility.
    return play_ != nullptr && play_->IsVisible();
}

void CFileListElement::SetItemSelected(bool selected) {
    // The base class goes first: UpdateLook reads the selection back through IsItemSelected().
    CListContainerElementUI::SetItemSelected(selected);
    UpdateLook();
}

void CFileListElement::UpdateLook() {
    // Selection or pointer events may come before BindControls, while the labels are still null.
    if (buttons_ == nullptr)
        return;
    const bool selected = IsItemSelected();
    for (size_t k = 0; k < labels_.size(); ++k)
        labels_[k]->SetColor(QStringLiteral("textcolor"),
                             selected ? kSelectedText : skinColors_[k]);
    // The buttons go, their place stays: the columns of all rows keep their places.
    const bool shown = selected || IsHot();
    for (CButtonUI* button : {play_, openDir_, delete_})
        button->SetVisible(shown);
}

void CFileListElement::enterEvent(QEnterEvent* event) {
    CListContainerElementUI::enterEvent(event);
    UpdateLook();
}

void CFileListElement::leaveEvent(QEvent* event) {
    CListContainerElementUI::leaveEvent(event);
    UpdateLook();
}

void CFileListElement::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (AcceptsInput() && play_ != nullptr)
        play_->Activate();
}

}  // namespace orvane
