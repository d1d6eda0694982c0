// The user's home folder, and a HOME that every later reader agrees on. Qt and the C library
// take an unset or empty HOME to mean "/"; the user database knows better.
#pragma once

#include <string>

namespace orvane {

// $HOME when it is set and not empty, else the home folder the user database gives for our
// user id. Empty when neither says.
std::string UserHomeFolder();

// Sets HOME from the user database when it is unset or empty, so that the settings, the
// recordings folder and the log all go to the user's home. Call first thing in main(),
// before any thread exists and before Qt or anything else reads HOME.
void EnsureHomeEnvironment();

}  // namespace orvane
