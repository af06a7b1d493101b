// The patched file as the tool writes it: the S-record file read again in pieces and written
// with the planned changes between them, equal to the copy that the patch writer makes of the
// file read in one piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "lib/output/patched_srecord.h"
#include "support/patch_check.h"
#include "support/process.h"

namespace {

using patch_check::Rec;

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The records at the slot and the count record lie in later pieces than the first one, one of
// them across the boundary of two pieces; the copy is the one made of the file in one piece.
TEST(PatchedOutput, FileOfManyPiecesIsCopiedWhole) {
  const std::size_t piece = std::size_t{1} << 17;  // the loader's reading size
  std::string file = Rec("S0", 0, {0x48, 0x44, 0x52}) + "\n";
  std::vector<std::uint8_t> data(32);
  std::uint32_t address = 0x10000;  // above the selected block [0, 0x4000)
  std::uint32_t across = 0;         // the record that runs over the end of the first piece
  unsigned records = 0;
  bool zeros = false;  // that record and the next hold the slots as zeros, their placeholder
  while (file.size() < 3 * piece) {
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(address + k);
    std::string record = Rec("S3", address, data);
    const bool crosses = file.size() < piece && file.size() + record.size() > piece;
    if (crosses) across = address;
    if (crosses || zeros) record = Rec("S3", address, std::vector<std::uint8_t>(data.size(), 0));
    zeros = crosses;
    file += record + "\n";
    address += 32;
    ++records;
  }
  // Blank lines put the count record across a boundary of 64 KB after the end of the header
  // line, where a new record below every record goes, and where the copy from it reads again.
  const std::size_t headerEnd = file.find('\n') + 1;
  const std::string count = Rec("S5", records, {});
  while ((file.size() + count.size() / 2 - headerEnd) % (piece / 2) != 0) file += "\n";
  file += count + "\n" + Rec("S7", 0, {}) + "\n";
  ASSERT_NE(across, 0u);

  struct sRow {
    std::string name;
    std::uint32_t slotAddress;
  };
  const std::vector<sRow> rows = {
      {"held by the record across the first boundary", across + 4},
      {"partly held by it: a new record after it", across + 24},
      {"above every record: new records before the count record", address + 0x100},
      {"below every record: new records after the header", 0x8000},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.Write("Big.sx", file);
    const std::string slotText = patch_check::Hex(row.slotAddress);
    const sProcessResult result =
        RunTolvane(Words("-t cf -m 0x260 -ba 0 -lo 1 -ea hs -as 1 -s Big.sx --insert-address " +
                         slotText + " --patched-srecord-file P.sx"),
                   dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const std::vector<std::uint8_t> slot = SlotOfReport(result.out);
    ASSERT_EQ(slot.size(), 20u);
    const sPatchedSRecord expected =
        PatchSRecordText(file, row.slotAddress, slot.data(), slot.size());
    ASSERT_EQ(expected.fate, PATCH_DONE);
    const std::string patched = dir.Read("P.sx");
    EXPECT_NE(patched, file);
    // Compared whole: a diff of a 400 KB file would take too long.
    EXPECT_TRUE(patched == expected.text)
        << "sizes " << patched.size() << ", " << expected.text.size();
    EXPECT_EQ(patch_check::PatchProblem(file, patched, row.slotAddress, slot.data(), slot.size()),
              "");
  }
}

}  // namespace
