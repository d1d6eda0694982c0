#include "ui/file_list.h"

namespace orvane {

CFileList::CFileList() {
    instance_ = this;
}

CFileList::~CFileList() {
    StopWatching();
    if (instance_ == this)
        instance_ = nullptr;
}

}  // namespace orvane
