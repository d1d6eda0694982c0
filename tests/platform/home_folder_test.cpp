/*
 * Checks which home folder is reported for a HOME that is set, empty or unset, and that
 * EnsureHomeEnvironment leaves that same folder in HOME. The expected fallback is read from the
 * user database, so the test holds for whichever user runs it. HOME belongs to the whole process,
 * so each case changes it through a guard object that restores it before the next.
 */
#include "platform/home_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orvane {
namespace {

// Sets or unsets HOME for one case and puts the test's own value back afterwards.
class HomeVariable {
  public:
    explicit HomeVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME"))
            saved_ = old;
        // An empty string sets HOME to nothing, while nullopt removes it; the two are separate
        // cases.
        if (value)
            setenv("HOME", value->c_str(), 1);
        else
            unsetenv("HOME");
    }
    ~HomeVariable() {
        if (saved_)
            setenv("HOME", saved_->c_str(), 1);
        else
            unsetenv("HOME");
    }

  private:
    std::optional<std::string> saved_;
};

TEST(HomeFolder, AnUnsetOrEmptyHomeIsTheUserDatabases) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr) << "the test needs a user database entry";
    // Copied because getpwuid's entry may be overwritten by a later call.
    const std::string database = entry->pw_dir;
    ASSERT_FALSE(database.empty());
    struct Case {
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        {"/srv/somebody", "/srv/somebody"},
        {"", database},
        {std::nullopt, database},
    };
    for (const Case& c : cases) {
        HomeVariable home(c.home);
        const std::string label = c.home ? "HOME='" + *c.home + "'" : "HOME unset";
        EXPECT_EQ(UserHomeFolder(), c.expected) << label;
        EnsureHomeEnvironment();
        const char* after = std::getenv("HOME");
        ASSERT_NE(after, nullptr) << label;
        EXPECT_EQ(std::string(after), c.expected) << label;
    }
}

}  // namespace
}  // namespace orvane
