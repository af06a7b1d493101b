// The runs that differ from a check by one change, and which of them give the words that a
// device gave. Each is computed by ComputeMisrs, as the check itself is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/misr/misr.h"

// Another interleave flag and bank index for a check.
struct sBankChange {
  std::uint8_t interleaved;
  std::uint8_t bankIndex;
};

inline constexpr unsigned BANK_CHANGES = 2;

// The bank changes of a check, in the order in which they are tried: for an interleaved check
// the other bank, then no interleave; otherwise interleave with bank 0, then with bank 1.
void ListBankChanges(const sCheckSettings& settings, sBankChange changes[BANK_CHANGES]);

// The check's settings with the change applied.
sCheckSettings WithBankChange(const sCheckSettings& settings, const sBankChange& change);

// Appends to explanations, in the order in which they are tried, every change of the check (its
// block map built, its words computed as computed) that gives exactly the observed words:
//   1. any combination of another ECC code, the other address sequence (not for Optimized
//      D Flash) and a bank change: by the number of settings changed, then -as, -ea, the bank
//      (for the same number), the codes in the order hm, hs, 327 and the bank changes as listed;
//      a run that computes what the check or an earlier run computes is not tried again;
//   2. one block added to or removed from the selection: low, mid, high, each from block 0 up;
//   3. one selected block erased, in address order;
//   4. the whole array erased.
// Named as typed ("-as 1 -ea hm", "-i 1 -bi 0", "-lo 0x3") or in words ("low block 2 erased",
// "the array erased"). bankImages[k] is the image of the input loaded with bank change k: the
// check's own image where the change maps the input in the same way. Returns the error of a
// run that cannot be computed.
Status ExplainWords(const sCheck& check, const std::uint8_t* const bankImages[BANK_CHANGES],
                    const sMISR& observed, std::vector<std::string>* explanations);
