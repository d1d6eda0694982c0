// The user at the desktop's dialog that asks which monitor to share, played by a script that
// the portal's backend runs as its chooser (ORVANE_PORTAL_CHOOSER of the session script): it
// answers the output the test chose, and counts how often it was asked.
#pragma once

#include <string>
#include <utility>

#include "tests/support/temp_dir.h"

namespace orvane::test {

class PortalChooser {
  public:
    // Answers `output` until told otherwise.
    explicit PortalChooser(const std::string& output);

    // For the session script's environment.
    std::pair<std::string, std::string> Env() const;
    void Choose(const std::string& output) const;
    // How often the desktop asked.
    int TimesAsked() const;

  private:
    TempDir dir_;
};

}  // namespace orvane::test
