// CFileListElement: one row of the recorded-files list, built from file_list_item.xml; its
// user data is the file's path.
#pragma once

#include "toolkit/list_container_element_ui.h"

namespace orvane {

class CFileListElement : public CListContainerElementUI {
  public:
    QString GetClass() const override { return QStringLiteral("FileListElementUI"); }
};

}  // namespace orvane
