// CFileList: the list of recordings in the output folder at the bottom of the main window.
// Created by the control factory; reachable process-wide while it exists. Scanning and
// watching the folder come with the files list's own issue.
#pragma once

#include <string>

#include "toolkit/list_ui.h"

namespace orvane {

class CFileList : public CListUI {
  public:
    CFileList();
    ~CFileList() override;
    static CFileList* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("FileListUI"); }

    void SetFolder(const std::string& folder) { folder_ = folder; }
    const std::string& Folder() const { return folder_; }
    bool ScanFolder() { return true; }
    bool StartWatching() { return true; }
    void StopWatching() {}

  private:
    inline static CFileList* instance_ = nullptr;
    std::string folder_;
};

}  // namespace orvane
