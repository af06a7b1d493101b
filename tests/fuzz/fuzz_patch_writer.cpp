// The patch writer over any file text and any slot: a copy it makes must keep the properties of
// a patched file (the slot loads as the slot bytes, nothing else loads differently, only
// slot-holding and count records change and stay valid, added records hold slot bytes only);
// a refusal must name a line of the file and give no text; read in pieces, the file gives the
// same copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lib/output/patched_srecord.h"
#include "support/patch_check.h"

namespace {

// Input header, before the file text:
//   0-3   slot address, most significant byte first (moved down where the slot would run
//         past 0xFFFFFFFF)
//   4     slot size: 1 + (byte % 20)
//   5-24  slot bytes
constexpr std::size_t HEADER_SIZE = 25;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < HEADER_SIZE) return 0;
  std::uint32_t slotAddress = static_cast<std::uint32_t>(data[0]) << 24 |
                              static_cast<std::uint32_t>(data[1]) << 16 |
                              static_cast<std::uint32_t>(data[2]) << 8 | data[3];
  const std::size_t slotSize = 1 + data[4] % MAX_SLOT_BYTES;
  if (slotAddress > 0xFFFFFFFFu - (slotSize - 1)) {
    slotAddress = 0xFFFFFFFFu - static_cast<std::uint32_t>(slotSize - 1);
  }
  const std::uint8_t* slot = data + 5;
  const std::string_view file(reinterpret_cast<const char*>(data + HEADER_SIZE),
                              size - HEADER_SIZE);

  const sPatchedSRecord patched = PatchSRecordText(file, slotAddress, slot, slotSize);
  // Read in pieces (of 1 to 64 characters, by the first slot byte, each in a buffer of its own
  // size), the file gives the same copy or the same refusal.
  {
    const std::size_t pieceSize = 1 + slot[0] % 64;
    sPatchScan scan;
    StartPatchScan(&scan, slotAddress, slotSize);
    for (std::size_t at = 0; at < file.size(); at += pieceSize) {
      const std::size_t size = std::min(pieceSize, file.size() - at);
      const std::vector<char> piece(file.begin() + at, file.begin() + at + size);
      ScanPatchText(&scan, piece.data(), piece.size());
    }
    FinishPatchScan(&scan);
    const sPatchPlan plan = PlanPatch(scan, slot);
    if (plan.fate != patched.fate || plan.line != patched.line ||
        (plan.fate == PATCH_DONE &&
         (ApplyPatchPlan(file, plan) != patched.text || plan.size != patched.text.size()))) {
      std::fprintf(stderr, "read in pieces of %zu, the copy differs\n", pieceSize);
      std::abort();
    }
  }
  if (patched.fate == PATCH_DONE) {
    const std::string problem =
        patch_check::PatchProblem(file, patched.text, slotAddress, slot, slotSize);
    if (!problem.empty() || patched.line != 0) {
      std::fprintf(stderr, "patched file: %s\n", problem.c_str());
      std::abort();
    }
    return 0;
  }
  const std::size_t lines = patch_check::Lines(file).size();
  if (patched.fate != PATCH_RECORD_NOT_STRICT || patched.line == 0 || patched.line > lines ||
      !patched.text.empty()) {
    std::fprintf(stderr, "refusal %d at line %zu of %zu\n", patched.fate, patched.line, lines);
    std::abort();
  }
  return 0;
}
