#include "app/checks_run.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/check_crew.h"
#include "app/checks_file.h"
#include "app/driver.h"
#include "app/exit.h"
#include "app/run_settings.h"
#include "app/verify.h"
#include "lib/analysis/block_facts.h"
#include "lib/flash/block_map.h"
#include "lib/flash/flash_image.h"
#include "lib/input/input_file.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/sequences.h"
#include "lib/output/insert_symbol.h"
#include "lib/output/patched_output.h"
#include "lib/settings/check_settings.h"
#include "lib/settings/option_table.h"

namespace {

// The options of a check, which a run of a checks file takes from the file only, and
// --c-symbol, which names the array of a single run.
void RefuseCheckOptionsOnCommandLine() {
  for (std::size_t k = 0; k < OPTION_COUNT; ++k) {
    const OptionSpec& option = OPTIONS[k];
    if (option.scope != OptionScope::CHECK && option.scope != OptionScope::SINGLE_RUN) continue;
    if (runSettings.*option.text == nullptr) continue;
    const std::string message = std::string("Option ") + OptionName(option) +
                                " cannot be given with --checks-file: it belongs to a check, on "
                                "its line of the checks file.";
    FailWithHint(message.c_str());
  }
}

// Writing an output empties it: it must never be the checks file.
void RefuseOutputsOnChecksFile(const char* checksPath) {
  for (const OptionSpec* output : OutputOptions()) {
    const char* path = runSettings.*output->text;
    if (path != nullptr && IsSameFile(checksPath, path)) {
      const std::string format =
          std::string("Cannot write ") + output->what + " to the checks file: %s.\n";
      FailWithLine(format.c_str(), path);
    }
  }
}

std::string LinePrefix(const sChecksFile& file, const sCheckLine& line) {
  return file.path + ":" + std::to_string(line.line) + ": ";
}

bool Overlap(std::uint32_t a, std::uint32_t aSize, std::uint32_t b, std::uint32_t bSize) {
  return std::uint64_t{a} < std::uint64_t{b} + bSize && std::uint64_t{b} < std::uint64_t{a} + aSize;
}

// The slots of the checks: each one outside the lines that any other check reads, and apart
// from the others. Needs every block map built.
void RefuseSlotClashes(const sChecksFile& file, const std::vector<sCheck>& checks) {
  for (std::size_t k = 0; k < checks.size(); ++k) {
    const sCheckSettings& slot = checks[k].settings;
    if (slot.hasSlot != 1) continue;
    const std::string words = SlotOptionWords(slot);
    SetMessagePrefix(LinePrefix(file, file.checks[k]).c_str());
    const std::uint32_t size = SlotSize(slot.flashType);
    const sCheck* reader =
        CheckReadingSlot(checks.data(), checks.size(), k, slot.insertAddress, size);
    if (reader != nullptr) {
      const std::string message = "Invalid input of " + words +
                                  ": the signatures would lie in a selected block of check " +
                                  reader->name + ".";
      FailWithHint(message.c_str());
    }
    for (std::size_t j = 0; j < k; ++j) {
      const sCheckSettings& other = checks[j].settings;
      if (other.hasSlot == 1 &&
          Overlap(slot.insertAddress, size, other.insertAddress, SlotSize(other.flashType))) {
        const std::string message = "Invalid input of " + words +
                                    ": the signatures would overlap those of check " +
                                    checks[j].name + ".";
        FailWithHint(message.c_str());
      }
    }
  }
  SetMessagePrefix(nullptr);
}

}  // namespace

bool ShareImage(const sCheckSettings& first, const sCheckSettings& second) {
  return first.flashType == second.flashType && first.arraySize == second.arraySize &&
         first.effectiveBase == second.effectiveBase && first.interleaved == second.interleaved &&
         first.bankIndex == second.bankIndex;
}

const sCheck* CheckReadingSlot(const sCheck* checks, std::size_t count, std::size_t skip,
                               std::uint32_t address, std::uint32_t size) {
  for (std::size_t c = 0; c < count; ++c) {
    if (c == skip) continue;
    const sCheck& check = checks[c];
    for (std::uint32_t i = 0; i < size; ++i) {
      std::uint32_t offset;
      if (MapDataByteAddress(check.settings, address + i, &offset) != ADDRESS_IN_IMAGE) continue;
      for (std::uint32_t r = 0; r < check.map.rangeCount; ++r) {
        if (offset >= check.map.ranges[r].start && offset < check.map.ranges[r].end) {
          return &check;
        }
      }
    }
  }
  return nullptr;
}

void RunChecksFile() {
  RefuseCheckOptionsOnCommandLine();
  sChecksFile file;
  OrFail(ReadChecksFile(runSettings.checksPath, &file));
  const std::size_t count = file.checks.size();

  // Each line validated as the command line's options are, in the same order, its messages
  // after the line; its hexadecimal values strictly.
  std::vector<sCheck> checks(count);
  for (std::size_t k = 0; k < count; ++k) {
    const sCheckLine& line = file.checks[k];
    SetMessagePrefix(LinePrefix(file, line).c_str());
    checks[k].name = line.name;
    OrFail(ValidateCheckTexts(line.texts, STRICT_HEX, &checks[k].settings));
  }
  SetMessagePrefix(nullptr);
  runSettings.requireData = OrFail(ValidateRequireData(runSettings.requireDataText));
  runSettings.quiet = OrFail(ValidateQuiet(runSettings.quietText));
  sRunFiles files = RunFiles();
  std::size_t slots = 0;
  for (std::size_t k = 0; k < count; ++k) {
    sCheck& check = checks[k];
    check.settings.requireData = runSettings.requireData;
    SetMessagePrefix(LinePrefix(file, file.checks[k]).c_str());
    const OptionTexts& texts = file.checks[k].texts;
    if (texts.insertAddressText != nullptr || texts.insertSymbolText != nullptr) {
      OrFail(ValidateInsertAddress(texts.insertAddressText, texts.insertSymbolText, files, &check));
      ++slots;
    } else {
      OrFail(BuildBlockMap(&check));
    }
    // Masks that select no block of this layout would give the words of nothing, which no
    // firmware wants named in its checks file.
    if (check.map.rangeCount == 0) {
      FailWithHint("Invalid input of block select flags: they select no block of the array.");
    }
  }
  SetMessagePrefix(nullptr);
  if (files.patchedPath != nullptr && slots == 0) {
    FailWithHint("Missing insert address argument: no check of the checks file has one.");
  }
  RefuseSlotClashes(file, checks);
  OrFail(ValidateInputFormat(runSettings.inputFormatText, runSettings.binaryAddressText,
                             &runSettings.inputFormat, &runSettings.binaryAddress));
  RefuseOutputsOnChecksFile(runSettings.checksPath);
  ValidateVerifyOptions(checks.data(), count);
  // The slots that symbols name, from the ELF file, and checked as the others were.
  bool named = false;
  sInsertSymbols symbols;
  for (std::size_t k = 0; k < count; ++k) {
    if (checks[k].settings.insertSymbol == nullptr) continue;
    SetMessagePrefix(LinePrefix(file, file.checks[k]).c_str());
    OrFail(ResolveInsertSymbol(&symbols, files, runSettings.inputFormat, &checks[k]));
    named = true;
  }
  SetMessagePrefix(nullptr);
  ReleaseInsertSymbolFile(&symbols);
  if (named) RefuseSlotClashes(file, checks);
  OpenOutputFile();

  // One image for the checks that read the same array; the file is read once for all of them.
  std::vector<sImageLoad> loads;
  loads.reserve(count);  // the checks point at the totals of their load
  std::vector<std::size_t> loadOf(count);
  FlashImages images;  // the run's; it ends without returning, so they last to the exit
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t j = 0;
    while (j < k && !ShareImage(checks[j].settings, checks[k].settings)) ++j;
    if (j < k) {
      loadOf[k] = loadOf[j];
      continue;
    }
    loadOf[k] = loads.size();
    loads.emplace_back();
    StartImageLoad(&loads.back(), checks[k].settings,
                   OrFail(images.Create(checks[k].settings.arraySize)));
  }
  for (std::size_t k = 0; k < count; ++k) {
    checks[k].image = loads[loadOf[k]].image;
    checks[k].totals = &loads[loadOf[k]].totals;
  }
  runInput.keepLoadedBytes = files.patchedPath != nullptr;
  runInput.text = PatchTextTaker(&runPatched);
  runInput.symbols = InsertSymbolCheck(&symbols);
  WantPatchSource(&runPatched, files, checks.data(), count);
  // The helpers start while the file is loaded, and wait for it. The crew lives until the exit,
  // as this function never returns.
  std::vector<sMISR> misrs(count);
  sCheckCrew crew;
  StartCheckCrew(&crew, checks.data(), misrs.data(), count);
  OrFail(LoadInputFile(&runInput, files.sRecordPath, &runSettings.inputFormat,
                       runSettings.binaryAddress, loads.data(), loads.size()));
  files = RunFiles();  // with the format read

  for (std::size_t k = 0; k < count; ++k) {
    OrFail(RequireDataInFedLines(&checks[k], files));
  }
  ComputeCheckCrew(&crew);
  const sSlotRefusal refusal =
      OrFail(PreparePatchedFile(&runPatched, &runInput, files, checks.data(), misrs.data(), count));
  if (refusal.check < count) {
    SetMessagePrefix(LinePrefix(file, file.checks[refusal.check]).c_str());
    FailWithHint(SlotRefusalMessage(checks[refusal.check].settings, refusal.found).c_str());
  }
  if (runSettings.quiet == 0) PrintReports(stdout, checks.data(), misrs.data(), count);
  WriteOutputFile(checks.data(), misrs.data(), count);
  PrintVerdict(checks.data(), misrs.data(), count);
  WriteNewOutputs(checks.data(), misrs.data(), count);
  ExitProgram(0);
}
