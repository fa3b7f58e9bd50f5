// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "support/scoped_env.h"

namespace quellwyn::app {
namespace {

// Points XDG_DATA_HOME at a fixed path, confirms that the change took, and expects the data folder
// to be Quellwyn directly beneath it.
TEST(DataFolderPath, FollowsXdgDataHome) {
  const testing::ScopedEnv dataHome("XDG_DATA_HOME", "/tmp/quellwyn-xdg-test");
  ASSERT_TRUE(dataHome.changed());
  EXPECT_EQ(DataFolderPath(), QStringLiteral("/tmp/quellwyn-xdg-test/Quellwyn"));
}

}  // namespace
}  // namespace quellwyn::app
