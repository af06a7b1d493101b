#include <gtest/gtest.h>

#include "cli/validate.h"

TEST(ParseHex, Smoke) { EXPECT_EQ(ParseHex("0x370"), 0x370u); }
