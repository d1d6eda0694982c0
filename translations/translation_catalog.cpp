#include "translations/translation_catalog.h"

#include <QString>
#include <QTranslator>

// As for the skin archive: the resource is linked in directly, and initialising it by name
// keeps it reachable where static initialisers were dropped. Declared at global scope, where
// the resource compiler defines the function.
static void InitTranslationsResource() {
    Q_INIT_RESOURCE(translations);
}

namespace orvane {

bool LoadEnglishCatalog(QTranslator& translator) {
    InitTranslationsResource();
    return translator.load(QStringLiteral(":/translations/orvane_en.qm"));
}

}  // namespace orvane
