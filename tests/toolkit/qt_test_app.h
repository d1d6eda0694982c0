// The QApplication of a test program: offscreen unless the test runs on a display (the
// device tests set QT_QPA_PLATFORM=xcb and DISPLAY).
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace orvane::test {

// Made on first use, kept for the program's life.
void EnsureQtApplication();
// Pumps the event loop for `ms` milliseconds.
void ProcessEventsFor(int ms);
// A zip archive in memory holding the given files.
QByteArray MakeZip(const std::map<std::string, QByteArray>& files);

}  // namespace orvane::test
