// The skin archive compiled into the program: a zip of the layouts and pictures of skin/.
#pragma once

#include <QByteArray>

namespace orvane {

// The archive's bytes; empty if the program was built without it.
QByteArray SkinArchiveBytes();

}  // namespace orvane
