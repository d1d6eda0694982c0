/*
 * A global googletest environment creates one temp folder, redirects the process's home variables
 * into it and deletes it after the last test; g_home shares the path and is empty until SetUp has
 * made the folder.
 */
#include "tests/support/test_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace orvane::test {

namespace {

std::string g_home;

class TestHome : public testing::Environment {
  public:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvane-home-XXXXXX").string();
        // mkdtemp fills in the X's in place, so the pattern names a real folder only after this
        // call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        g_home = pattern;
        const std::string runtime = g_home + "/runtime";
        // XDG_RUNTIME_DIR must be accessible to its owner only, hence 0700.
        mkdir(runtime.c_str(), 0700);
        setenv("HOME", g_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_home + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (g_home + "/state").c_str(), 1);
        setenv("XDG_DATA_HOME", (g_home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_home + "/cache").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (g_home + "/Documents").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Once unset, lookups use the standard default, not a list inherited from the user's
        // session.
        unsetenv("XDG_CONFIG_DIRS");
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(g_home, error);
    }
};

// Registered before main() runs, so it is set up before the first test.
[[maybe_unused]] testing::Environment* const kTestHome =
    testing::AddGlobalTestEnvironment(new TestHome);

}  // namespace

const std::string& TestHomePath() {
    return g_home;
}

}  // namespace orvane::test
