// The program's own skin archive for the skin toolkit in a test process, opened once with the
// process's QApplication and kept for its life (windows of finished tests may still draw).
#pragma once

#include "skin/skin_archive.h"
#include "tests/toolkit/qt_test_app.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"

namespace orvane::test {

inline bool UseProgramSkin() {
    EnsureQtApplication();
    static CResourceZip* zip = nullptr;
    if (zip == nullptr) {
        auto* opened = new CResourceZip;
        if (!opened->Open(SkinArchiveBytes())) {
            delete opened;
            return false;
        }
        zip = opened;
        CRenderEngine::SetResourceZip(zip);
    }
    return true;
}

}  // namespace orvane::test
