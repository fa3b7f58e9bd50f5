// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/module2.h"
#include "support/scoped_env.h"

namespace quellwyn::app {
namespace {

// Checks that a command interpreter path is cut after its last backslash into a folder and a
// position, and that the data folder follows the environment.
TEST(FindSystemFolder, DerivesTheFolderOfTheCommandInterpreter) {
  struct Case {
    const char* comSpec;
    const char* folder;
    const char* slashPos;
  } cases[] = {
      {"C:\\WINDOWS\\system32\\cmd.exe", "C:\\WINDOWS\\system32\\", "20"},
      {"C:\\WINNT\\system32\\cmd.exe", "C:\\WINNT\\system32\\", "18"},
      {"", "", "0"},
      {"cmd.exe", "", "0"},
      {"  D:\\OS\\command.com", "D:\\OS\\", "8"},  // blanks go, the position counts them
      {"C:/WINDOWS/system32/cmd.exe", "", "0"},    // only backslashes separate
  };
  for (const auto& c : cases) {
    Module2 m;
    FindSystemFolder(m, QString::fromUtf8(c.comSpec));
    EXPECT_EQ(m.WorkPath, QString::fromUtf8(c.comSpec));
    EXPECT_EQ(m.SystemFolder, QString::fromUtf8(c.folder)) << c.comSpec;
    EXPECT_EQ(m.SlashPos, QString::fromUtf8(c.slashPos)) << c.comSpec;
  }
}

TEST(DataFolderPath, FollowsXdgDataHome) {
  const testing::ScopedEnv dataHome("XDG_DATA_HOME", "/tmp/quellwyn-xdg-test");
  // If the variable could not be set, the path would come from the real environment, so the test
  // stops here.
  ASSERT_TRUE(dataHome.changed());
  EXPECT_EQ(DataFolderPath(), QStringLiteral("/tmp/quellwyn-xdg-test/Quellwyn"));
}

}  // namespace
}  // namespace quellwyn::app
