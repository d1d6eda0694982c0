/*
 * Settles the interface language from an explicit choice or the system's language, and sets up a
 * translator for English alone.
 */
#include "app/ui_language.h"

#include <QCoreApplication>
#include <QTranslator>

#include <strings.h>

#include "translations/translation_catalog.h"

namespace orvane {

UiLanguage ChooseUiLanguage(const char* choice, QLocale::Language system) {
    // Case is ignored but the whole word must match: "ZH" selects Chinese, while "zh_CN" falls
    // through to the system's language.
    if (choice != nullptr && strcasecmp(choice, "zh") == 0)
        return UiLanguage::kChinese;
    if (choice != nullptr && strcasecmp(choice, "en") == 0)
        return UiLanguage::kEnglish;
    return system == QLocale::Chinese ? UiLanguage::kChinese : UiLanguage::kEnglish;
}

const char* UiLanguageName(UiLanguage language) {
    return language == UiLanguage::kChinese ? "Chinese" : "English";
}

bool InstallUiLanguage(UiLanguage language, QTranslator& translator) {
    if (language == UiLanguage::kChinese)
        return true;
    return LoadEnglishCatalog(translator) && QCoreApplication::installTranslator(&translator);
}

}  // namespace orvane
