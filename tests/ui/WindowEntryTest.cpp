// The window's program: --version prints the project's version and ends before any window.
#include <gtest/gtest.h>

#include "ProjectVersion.h"
#include "tests/support/Process.h"

namespace ctflash {
namespace {

TEST(WindowEntryTest, VersionPrintsAndEnds) {
    test::Process app({CTFLASH_APP, "--version"});
    EXPECT_EQ(app.readLine(), std::string("ctflash ") + ProjectVersion);
    EXPECT_EQ(app.wait(5000), 0);
}

}  // namespace
}  // namespace ctflash
