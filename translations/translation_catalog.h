// The translations compiled into the program: the English catalogue of the window's texts,
// whose source language is Chinese.
#pragma once

class QTranslator;

namespace orvane {

// Loads the English catalogue into `translator`; false if the program was built without it.
bool LoadEnglishCatalog(QTranslator& translator);

}  // namespace orvane
