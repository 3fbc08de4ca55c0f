// The variables set for the solvers' libraries stay out of child processes:
// they get the environment as the process was started with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/environment.hpp"

using namespace planefe;

TEST(Environment, ChildrenGetTheVariablesAsTheyWere) {
    ::unsetenv("PLANEFE_TEST_UNSET");
    ::setenv("PLANEFE_TEST_SET", "7", 1);
    ::setenv("PLANEFE_TEST_OTHER", "kept", 1);
    set_for_libraries("PLANEFE_TEST_UNSET", "4");
    set_for_libraries("PLANEFE_TEST_SET", "1");
    set_for_libraries("PLANEFE_TEST_SET", "2");  // the first value is the one remembered
    EXPECT_STREQ(std::getenv("PLANEFE_TEST_UNSET"), "4");
    EXPECT_STREQ(std::getenv("PLANEFE_TEST_SET"), "2");
    std::vector<std::string> env = environment_for_children();
    auto has = [&](const std::string& s) { return std::find(env.begin(), env.end(), s) != env.end(); };
    EXPECT_TRUE(has("PLANEFE_TEST_SET=7"));
    EXPECT_TRUE(has("PLANEFE_TEST_OTHER=kept"));
    EXPECT_TRUE(std::none_of(env.begin(), env.end(),
                             [](const std::string& s) { return s.rfind("PLANEFE_TEST_UNSET=", 0) == 0; }));
    EXPECT_FALSE(has("PLANEFE_TEST_SET=2"));
}
