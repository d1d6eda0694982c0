// Writing a QSettings file to disk and knowing whether it worked.
#pragma once

#include <QtCore/qglobal.h>

QT_FORWARD_DECLARE_CLASS(QSettings)
QT_FORWARD_DECLARE_CLASS(QString)

namespace orvane {

// Syncs `settings` and tells whether its file was written. QSettings writes the whole file
// to a temporary file and renames it over the old one (never in place), so a written file
// always has a new identity; a crash at any moment leaves the old file or the new one.
// Its status() cannot answer instead: the first error it meets sticks for the object's
// lifetime, a file that was unreadable when opened included.
bool SyncSettingsFile(QSettings& settings);

// Removes what a writer killed between writing its temporary file and renaming it left
// beside `fileName` ("<name>.XXXXXX"). Only done while holding the lock writers take, so a
// write in progress in another process is never touched; skipped when the lock is busy.
void RemoveLeftoverWrites(const QString& fileName);

}  // namespace orvane
