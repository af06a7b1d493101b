// printf-style pieces appended to a text: every length, the short ones formatted once into a
// line and the long ones formatted again at the text's end, as printf would print them.
#include "lib/output/append_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AppendFormat, EveryLengthAppendsWhatPrintfPrints) {
  for (const std::size_t length : {0, 1, 254, 255, 256, 257, 4096}) {
    SCOPED_TRACE(length);
    const std::string piece(length, 'x');
    std::string text = "head|";
    AppendFormat(text, "%s", piece.c_str());
    AppendFormat(text, "|%d|%s|", 42, piece.c_str());
    EXPECT_EQ(text, "head|" + piece + "|42|" + piece + "|");
  }
}

}  // namespace
