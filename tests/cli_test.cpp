#include <gtest/gtest.h>

#include "support/process.h"

TEST(CommandLine, NoArgumentPrintsUsage) {
  TempDir dir;
  const sProcessResult result = RunTolvane({}, dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out.rfind("******", 0), 0u);
  EXPECT_EQ(result.err, "");
}
