// The language of the window's texts, chosen once at start-up before any window is built:
// Chinese, the language the texts are written in, or English from the built-in catalogue.
#pragma once

#include <QLocale>

class QTranslator;

namespace orvane {

enum class UiLanguage { kChinese, kEnglish };

// `choice` is the value of ORVANE_LANG: "zh" or "en" decide; unset (null), empty or anything
// else leaves it to the system: a Chinese locale shows Chinese, any other English.
UiLanguage ChooseUiLanguage(const char* choice, QLocale::Language system);
const char* UiLanguageName(UiLanguage language);

// Puts `language` in force for the application's texts through `translator`, which must
// outlive every window. False when the English catalogue cannot be loaded: the texts stay
// Chinese.
bool InstallUiLanguage(UiLanguage language, QTranslator& translator);

}  // namespace orvane
