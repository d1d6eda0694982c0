#include "skin/skin_archive.h"

#include <QFile>

// The resource object is linked in directly; initialising it again by name is harmless and
// keeps the archive reachable even where static initialisers were dropped. Declared at
// global scope, where the resource compiler defines the function.
static void InitSkinResource() {
    Q_INIT_RESOURCE(skin);
}

namespace orvane {

QByteArray SkinArchiveBytes() {
    InitSkinResource();
    QFile file(QStringLiteral(":/skin/skin.zip"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace orvane
