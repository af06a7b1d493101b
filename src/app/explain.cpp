#include "app/explain.h"

#include <cstdio>
#include <cstring>

#include "lib/flash/flash_image.h"
#include "lib/misr/sequences.h"
#include "lib/output/report.h"
#include "lib/settings/enum_texts.h"

namespace {

// What decides the words of a run besides the content: two runs with equal keys compute the
// same words.
struct sRunKey {
  const std::uint8_t* image;  // stands for the mapping of the input
  std::uint8_t eccUsed;
  std::uint8_t sequence;
  std::uint32_t extent;  // of the proprietary sequence; 0 for the sequential one
  std::uint32_t lowSelect;
  std::uint32_t midSelect;
  std::uint32_t highSelect;

  bool operator==(const sRunKey& other) const {
    return image == other.image && eccUsed == other.eccUsed && sequence == other.sequence &&
           extent == other.extent && lowSelect == other.lowSelect && midSelect == other.midSelect &&
           highSelect == other.highSelect;
  }
};

// Optimized D Flash always has the 32+7 code; C Flash and D Flash compute the same Hsiao check
// bits for hs and for 327.
std::uint8_t EccUsed(std::uint8_t flashType, std::uint8_t eccAlgorithm) {
  if (flashType == FLASH_DFO) return ECC_327;
  return eccAlgorithm == ECC_HM ? ECC_HM : ECC_HS;
}

sRunKey KeyOf(const sCheckSettings& s, const std::uint8_t* image) {
  return sRunKey{image,
                 EccUsed(s.flashType, s.eccAlgorithm),
                 s.addressSequence,
                 s.addressSequence == SEQ_PROPRIETARY ? ProprietaryExtent(s) : 0,
                 s.lowSelect,
                 s.midSelect,
                 s.highSelect};
}

const char* EccWord(std::uint8_t eccAlgorithm) {
  return EnumTextOf(ECC_TEXTS, eccAlgorithm).word;
}

// The runs tried so far and what they are compared with.
struct sSearch {
  const sCheck& check;
  const sMISR& observed;
  std::vector<std::string>* explanations;
  std::vector<sRunKey> tried;
  MisrWorkspace& workspace;
};

bool SameWords(const sMISR& a, const sMISR& b, std::uint8_t flashType) {
  for (unsigned i = 0; i < ReportedWordCount(flashType); ++i) {
    if (a.word[i] != b.word[i]) return false;
  }
  return true;
}

// Computes the check with these settings over image and notes the change when it gives the
// observed words.
Status TryRun(sSearch* search, const sCheckSettings& settings, const std::uint8_t* image,
              const std::string& change) {
  sCheck run = search->check;
  run.settings = settings;
  run.image = image;
  sMISR misr;
  TOLVANE_TRY(ComputeMisrs(&run, &misr, search->workspace));
  if (SameWords(misr, search->observed, settings.flashType)) {
    search->explanations->push_back(change);
  }
  return {};
}

// The same, unless a run with the same key was tried (the check itself included).
Status TryDistinctRun(sSearch* search, const sCheckSettings& settings, const std::uint8_t* image,
                      const std::string& change) {
  const sRunKey key = KeyOf(settings, image);
  for (const sRunKey& earlier : search->tried) {
    if (earlier == key) return {};
  }
  search->tried.push_back(key);
  return TryRun(search, settings, image, change);
}

Status TrySettingChanges(sSearch* search, const std::uint8_t* const bankImages[BANK_CHANGES]) {
  const sCheckSettings& given = search->check.settings;
  sBankChange banks[BANK_CHANGES];
  ListBankChanges(given, banks);
  const bool otherSequence = given.flashType != FLASH_DFO;
  // The sets of settings changed, by their number: -as, -ea, the bank, then the pairs, then all.
  constexpr unsigned AS = 1, EA = 2, BANK = 4;
  for (const unsigned set : {AS, EA, BANK, AS | EA, AS | BANK, EA | BANK, AS | EA | BANK}) {
    if ((set & AS) != 0 && !otherSequence) continue;
    for (std::uint8_t ecc = ECC_HM; ecc <= ECC_327; ++ecc) {
      if (((set & EA) != 0) == (ecc == given.eccAlgorithm)) continue;
      for (unsigned bank = 0; bank < BANK_CHANGES; ++bank) {
        if ((set & BANK) == 0 && bank > 0) break;
        sCheckSettings settings = given;
        std::string change;
        if ((set & AS) != 0) {
          settings.addressSequence =
              given.addressSequence == SEQ_SEQUENTIAL ? SEQ_PROPRIETARY : SEQ_SEQUENTIAL;
          change += settings.addressSequence == SEQ_SEQUENTIAL ? " -as 1" : " -as 0";
        }
        if ((set & EA) != 0) {
          settings.eccAlgorithm = ecc;
          change += std::string(" -ea ") + EccWord(ecc);
        }
        const std::uint8_t* image = search->check.image;
        if ((set & BANK) != 0) {
          settings = WithBankChange(settings, banks[bank]);
          image = bankImages[bank];
          if (settings.interleaved != given.interleaved) {
            change += settings.interleaved == 1 ? " -i 1" : " -i 0";
          }
          // An interleaved run needs its bank named.
          if (settings.interleaved == 1) change += settings.bankIndex == 1 ? " -bi 1" : " -bi 0";
        }
        TOLVANE_TRY(TryDistinctRun(search, settings, image, change.substr(1)));
      }
    }
  }
  return {};
}

struct sSpace {
  const char* name;
  const char* option;
  std::uint32_t sCheckSettings::*mask;
  std::uint32_t count;
};

Status TrySelectionChanges(sSearch* search) {
  const sCheck& check = search->check;
  const sSpace spaces[] = {
      {"low", "-lo", &sCheckSettings::lowSelect, check.map.lowCount},
      {"mid", "-mi", &sCheckSettings::midSelect, check.map.midCount},
      {"high", "-hi", &sCheckSettings::highSelect, check.map.highCount},
  };
  for (const sSpace& space : spaces) {
    for (std::uint32_t j = 0; j < space.count; ++j) {
      sCheckSettings settings = check.settings;
      settings.*space.mask ^= 1u << j;
      // A run must select a block.
      if ((settings.lowSelect | settings.midSelect | settings.highSelect) == 0) continue;
      char change[32];
      std::snprintf(change, sizeof change, "%s 0x%x", space.option,
                    static_cast<unsigned>(settings.*space.mask));
      TOLVANE_TRY(TryRun(search, settings, check.image, change));
    }
  }
  return {};
}

// The selected blocks of the check in address order, each named as a person reads it.
struct sSelectedBlock {
  std::string name;
  std::uint32_t start;
  std::uint32_t end;
};

std::vector<sSelectedBlock> SelectedBlocks(const sCheck& check) {
  const sBlockMap& map = check.map;
  const sCheckSettings& s = check.settings;
  std::vector<sSelectedBlock> blocks;
  const auto add = [&blocks](const char* space, std::uint32_t mask, const std::uint32_t* starts,
                             std::uint32_t count, std::uint32_t spaceEnd) {
    for (std::uint32_t j = 0; j < count; ++j) {
      if ((mask >> j & 1u) == 0) continue;
      const std::uint32_t end = j + 1 < count ? starts[j + 1] : spaceEnd;
      blocks.push_back(
          {std::string(space) + " block " + std::to_string(j) + " erased", starts[j], end});
    }
  };
  add("low", s.lowSelect, map.lowStarts, map.lowCount, map.midStart);
  add("mid", s.midSelect, map.midStarts, map.midCount, map.midEnd);
  add("high", s.highSelect, map.highStarts, map.highCount, s.arraySize);
  return blocks;
}

// Erased flash reads 0xFF: each selected block in turn set so in a copy of the image, then the
// whole copy.
Status TryErasedBlocks(sSearch* search) {
  const sCheck& check = search->check;
  const std::uint32_t size = check.settings.arraySize;
  FlashImages copies;
  const Result<std::uint8_t*> created = copies.Create(size);
  if (!created.ok()) return created.error();
  std::uint8_t* copy = *created;
  std::memcpy(copy, check.image, size);
  for (const sSelectedBlock& block : SelectedBlocks(check)) {
    std::memset(copy + block.start, 0xFF, block.end - block.start);
    TOLVANE_TRY(TryRun(search, check.settings, copy, block.name));
    std::memcpy(copy + block.start, check.image + block.start, block.end - block.start);
  }
  std::memset(copy, 0xFF, size);
  return TryRun(search, check.settings, copy, "the array erased");
}

}  // namespace

void ListBankChanges(const sCheckSettings& settings, sBankChange changes[BANK_CHANGES]) {
  if (settings.interleaved == 1) {
    changes[0] = sBankChange{1, static_cast<std::uint8_t>(settings.bankIndex == 1 ? 0 : 1)};
    changes[1] = sBankChange{0, settings.bankIndex};
  } else {
    changes[0] = sBankChange{1, 0};
    changes[1] = sBankChange{1, 1};
  }
}

sCheckSettings WithBankChange(const sCheckSettings& settings, const sBankChange& change) {
  sCheckSettings changed = settings;
  changed.interleaved = change.interleaved;
  changed.bankIndex = change.bankIndex;
  return changed;
}

Status ExplainWords(const sCheck& check, const std::uint8_t* const bankImages[BANK_CHANGES],
                    const sMISR& observed, std::vector<std::string>* explanations) {
  MisrWorkspace workspace;
  sSearch search{check, observed, explanations, {KeyOf(check.settings, check.image)}, workspace};
  TOLVANE_TRY(TrySettingChanges(&search, bankImages));
  TOLVANE_TRY(TrySelectionChanges(&search));
  return TryErasedBlocks(&search);
}
