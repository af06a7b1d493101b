// The rename that moves an earlier output aside never replaces anything, by whichever way the
// system offers: the kernel's exclusive rename or a placeholder file taken first.
#include <gtest/gtest.h>

#include <filesystem>

#include "outputs/file_ops.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

using MoveFunction = eMoveResult (*)(const fs::path&, const fs::path&);

struct sMoveWay {
  const char* name;
  MoveFunction move;
};

const sMoveWay MOVE_WAYS[] = {
    {"MoveToNewName", MoveToNewName},
#if !defined(_WIN32)
    {"MoveToNewNameThroughPlaceholder", MoveToNewNameThroughPlaceholder},
#endif
};

TEST(MoveToNewName, MovesOnlyToAFreeName) {
  for (const sMoveWay& way : MOVE_WAYS) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    dir.Write("a", "earlier\n");
    EXPECT_EQ(way.move(dir.File("a"), dir.File("a.old")), MOVE_DONE);
    EXPECT_FALSE(dir.Exists("a"));
    EXPECT_EQ(dir.Read("a.old"), "earlier\n");

    // The name is taken: nothing moves and nothing is replaced.
    dir.Write("b", "second\n");
    EXPECT_EQ(way.move(dir.File("b"), dir.File("a.old")), MOVE_NAME_TAKEN);
    EXPECT_EQ(dir.Read("b"), "second\n");
    EXPECT_EQ(dir.Read("a.old"), "earlier\n");

    // Nothing to move: nothing is left at the new name either.
    EXPECT_EQ(way.move(dir.File("gone"), dir.File("gone.old")), MOVE_SOURCE_GONE);
    EXPECT_FALSE(dir.Exists("gone.old"));
  }
}

#if !defined(_WIN32)  // making a link needs a privilege on Windows
// A name taken by a link, even one that leads nowhere, is taken: the link stays as it was and
// nothing is created where it points.
TEST(MoveToNewName, ALinkAtTheNewNameIsLeftAlone) {
  for (const sMoveWay& way : MOVE_WAYS) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    dir.Write("a", "earlier\n");
    fs::create_symlink("nowhere", dir.File("a.old"));
    EXPECT_EQ(way.move(dir.File("a"), dir.File("a.old")), MOVE_NAME_TAKEN);
    EXPECT_EQ(dir.Read("a"), "earlier\n");
    EXPECT_EQ(fs::read_symlink(dir.File("a.old")), fs::path("nowhere"));
    EXPECT_FALSE(dir.Exists("nowhere"));
  }
}
#endif

}  // namespace
