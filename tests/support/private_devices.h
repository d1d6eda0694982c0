// A display and a sound server of a test's own, started by the script the test run uses, for
// the cases that end one of them: the shared ones stay for the other tests.
#pragma once

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orvane::test {

class PrivateDevices {
  public:
    PrivateDevices();
    ~PrivateDevices();
    PrivateDevices(const PrivateDevices&) = delete;
    PrivateDevices& operator=(const PrivateDevices&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Why() const { return why_; }
    // DISPLAY, PULSE_SERVER and PULSE_COOKIE for programs that use them.
    const ChildProcess::Environment& Env() const { return env_; }
    std::string Display() const { return Value("DISPLAY"); }
    std::string Value(const std::string& name) const;
    // Kills the process the script started under `name` ("xvfb", "pulseaudio") outright, as
    // a crash would end it.
    bool Kill(const std::string& name) const;

  private:
    TempDir state_;
    bool ok_ = false;
    std::string why_;
    ChildProcess::Environment env_;
};

}  // namespace orvane::test
