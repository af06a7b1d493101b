#include "app/checks_run.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/check_crew.h"
#include "app/checks_file.h"
#include "app/exit.h"
#include "app/output_files.h"
#include "app/output_set.h"
#include "app/patched_output_file.h"
#include "app/record_outputs.h"
#include "app/run_settings.h"
#include "app/verify.h"
#include "lib/analysis/block_facts.h"
#include "lib/flash/block_map.h"
#include "lib/flash/flash_image.h"
#include "lib/input/formatted.h"
#include "lib/input/input_file.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/sequences.h"
#include "lib/output/insert_symbol.h"
#include "lib/output/patched_output.h"
#include "lib/output/report.h"
#include "lib/settings/check_settings.h"
#include "lib/settings/option_table.h"

namespace {

// The options of a check, which a run of a checks file takes from the file only, and
// --c-symbol, which names the array of a single run.
Status RefuseCheckOptionsOnCommandLine(const sRunSettings& settings) {
  for (std::size_t k = 0; k < OPTION_COUNT; ++k) {
    const OptionSpec& option = OPTIONS[k];
    if (option.scope != OptionScope::CHECK && option.scope != OptionScope::SINGLE_RUN) continue;
    if (settings.*option.text == nullptr) continue;
    const std::string message = std::string("Option ") + OptionName(option) +
                                " cannot be given with --checks-file: it belongs to a check, on "
                                "its line of the checks file.";
    return HintError(message);
  }
  return {};
}

bool Overlap(std::uint32_t a, std::uint32_t aSize, std::uint32_t b, std::uint32_t bSize) {
  return std::uint64_t{a} < std::uint64_t{b} + bSize && std::uint64_t{b} < std::uint64_t{a} + aSize;
}

// The slots of the checks: each one outside the lines that any other check reads, and apart
// from the others. Needs every block map built.
Status RefuseSlotClashes(const sRunChecks& run) {
  const std::vector<sCheck>& checks = run.checks;
  for (std::size_t k = 0; k < checks.size(); ++k) {
    const sCheckSettings& slot = checks[k].settings;
    if (slot.hasSlot != 1) continue;
    const std::string words = SlotOptionWords(slot);
    const std::uint32_t size = SlotSize(slot.flashType);
    const sCheck* reader =
        CheckReadingSlot(checks.data(), checks.size(), k, slot.insertAddress, size);
    if (reader != nullptr) {
      const std::string message = "Invalid input of " + words +
                                  ": the signatures would lie in a selected block of check " +
                                  reader->name + ".";
      return PrefixedError(run.prefixes[k], HintError(message));
    }
    for (std::size_t j = 0; j < k; ++j) {
      const sCheckSettings& other = checks[j].settings;
      if (other.hasSlot == 1 &&
          Overlap(slot.insertAddress, size, other.insertAddress, SlotSize(other.flashType))) {
        const std::string message = "Invalid input of " + words +
                                    ": the signatures would overlap those of check " +
                                    checks[j].name + ".";
        return PrefixedError(run.prefixes[k], HintError(message));
      }
    }
  }
  return {};
}

// Writes the report of each of the count checks (misrs[k] the words of checks[k]) to stream:
// a check with a name is headed by the line "Check NAME".
void PrintReports(const sRunSettings& settings, std::FILE* stream, const sCheck* checks,
                  const sMISR* misrs, std::size_t count) {
  const sRunFiles files = RunFiles(settings);
  for (std::size_t k = 0; k < count; ++k) {
    if (checks[k].name != nullptr) std::fprintf(stream, "Check %s\n", checks[k].name);
    std::string report;
    WriteReport(report, checks[k].settings, files, misrs[k]);
    std::fwrite(report.data(), 1, report.size(), stream);
  }
}

// Writes the reports to the -o file and closes it, to be put in place with the new outputs.
Status WriteOutputFile(const sRunSettings& settings, const sCheck* checks, const sMISR* misrs,
                       std::size_t count) {
  sNewOutput* output = settings.outFile;
  if (output == nullptr) return {};
  if (!RunOutputs().BeginReserved(output)) {
    return LineError(Formatted("Cannot open file for writing output: %s.\n", settings.outPath));
  }
  PrintReports(settings, output->file, checks, misrs, count);
  // "Cannot write output file: <path>." when not all of it reached the file.
  return RunOutputs().End(output);
}

// Writes the new output files that the run names, after the report, and puts them in place
// once all of them are complete.
Status WriteNewOutputs(const sRunSettings& settings, const sCheck* checks, const sMISR* misrs,
                       std::size_t count) {
  const sRunFiles files = RunFiles(settings);
  const char* symbol = settings.cSymbolText != nullptr ? settings.cSymbolText : "exp_MISR";
  TOLVANE_TRY(WriteRecordOutputs(checks, misrs, count, files, symbol));
  TOLVANE_TRY(WritePatchedOutput(files));
  return RunOutputs().Place();
}

// A step about one check, its message after prefix ("PATH:LINE: ") when it fails.
template <typename Step>
Status AboutCheck(const std::string& prefix, Step step) {
  Status status = step();
  if (!status.ok()) return PrefixedError(prefix, std::move(status).error());
  return {};
}

// The helpers of a crew are detached and may touch it until the process ends, after the run
// has returned: the crew is never freed.
sCheckCrew* ProcessCrew() {
  static sCheckCrew* const crew = new sCheckCrew;
  return crew;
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

Status ReadRunFlags(sRunSettings& settings) {
  const Result<std::uint8_t> requireData = ValidateRequireData(settings.requireDataText);
  if (!requireData.ok()) return requireData.error();
  settings.requireData = *requireData;
  const Result<std::uint8_t> quiet = ValidateQuiet(settings.quietText);
  if (!quiet.ok()) return quiet.error();
  settings.quiet = *quiet;
  return {};
}

Status ReadChecksOfFile(sRunChecks* run) {
  sRunSettings& settings = run->settings;
  TOLVANE_TRY(RefuseCheckOptionsOnCommandLine(settings));
  sChecksFile& file = run->file;
  TOLVANE_TRY(ReadChecksFile(settings.checksPath, &file));
  const std::size_t count = file.checks.size();
  std::vector<sCheck>& checks = run->checks;
  checks.assign(count, sCheck{});
  run->prefixes.clear();
  for (const sCheckLine& line : file.checks) {
    run->prefixes.push_back(file.path + ":" + std::to_string(line.line) + ": ");
  }

  // Each line validated as the command line's options are, in the same order, its messages
  // after the line; its hexadecimal values strictly.
  for (std::size_t k = 0; k < count; ++k) {
    const sCheckLine& line = file.checks[k];
    checks[k].name = line.name;
    TOLVANE_TRY(AboutCheck(run->prefixes[k], [&] {
      return ValidateCheckTexts(line.texts, STRICT_HEX, &checks[k].settings);
    }));
  }
  TOLVANE_TRY(ReadRunFlags(settings));
  const sRunFiles files = RunFiles(settings);
  std::size_t slots = 0;
  for (std::size_t k = 0; k < count; ++k) {
    sCheck& check = checks[k];
    check.settings.requireData = settings.requireData;
    const OptionTexts& texts = file.checks[k].texts;
    const bool slot = texts.insertAddressText != nullptr || texts.insertSymbolText != nullptr;
    TOLVANE_TRY(AboutCheck(run->prefixes[k], [&]() -> Status {
      if (slot) {
        return ValidateInsertAddress(texts.insertAddressText, texts.insertSymbolText, files,
                                     &check);
      }
      return BuildBlockMap(&check);
    }));
    if (slot) ++slots;
    // Masks that select no block of this layout would give the words of nothing, which no
    // firmware wants named in its checks file.
    if (check.map.rangeCount == 0) {
      return PrefixedError(
          run->prefixes[k],
          HintError("Invalid input of block select flags: they select no block of the array."));
    }
  }
  if (files.patchedPath != nullptr && slots == 0) {
    return HintError("Missing insert address argument: no check of the checks file has one.");
  }
  TOLVANE_TRY(RefuseSlotClashes(*run));
  TOLVANE_TRY(ValidateInputFormat(settings.inputFormatText, settings.binaryAddressText,
                                  &settings.inputFormat, &settings.binaryAddress));
  // Writing an output empties it: it must never be the checks file.
  return RefuseOutputsOnFile(settings, settings.checksPath, "the checks file");
}

Result<sRunEnd> RunChecks(sRunChecks* run) {
  sRunSettings& settings = run->settings;
  std::vector<sCheck>& checks = run->checks;
  const std::size_t count = checks.size();
  sRunFiles files = RunFiles(settings);
  TOLVANE_TRY(ValidateVerifyOptions(settings, checks.data(), count));
  // The slots that symbols name, from the ELF file, and checked as the others were.
  bool symbols = false;
  for (std::size_t k = 0; k < count; ++k) {
    if (checks[k].settings.insertSymbol == nullptr) continue;
    TOLVANE_TRY(AboutCheck(run->prefixes[k], [&] {
      return ResolveInsertSymbol(&run->symbols, files, settings.inputFormat, &checks[k]);
    }));
    symbols = true;
  }
  ReleaseInsertSymbolFile(&run->symbols);
  if (symbols) TOLVANE_TRY(RefuseSlotClashes(*run));
  TOLVANE_TRY(OpenOutputFile(settings));

  // One image for the checks that read the same array; the file is read once for all of them.
  // --explain, for a single check, adds the images of other bank mappings after them.
  std::vector<sImageLoad> loads(count + MAX_EXPLAIN_LOADS);  // the checks point at their totals
  std::size_t loadCount = 0;
  std::vector<std::size_t> loadOf(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t j = 0;
    while (j < k && !ShareImage(checks[j].settings, checks[k].settings)) ++j;
    if (j < k) {
      loadOf[k] = loadOf[j];
      continue;
    }
    loadOf[k] = loadCount;
    std::uint8_t* image = run->firstImage;
    if (k != 0 || image == nullptr) {
      const Result<std::uint8_t*> created = run->images.Create(checks[k].settings.arraySize);
      if (!created.ok()) return created.error();
      image = *created;
    }
    StartImageLoad(&loads[loadCount++], checks[k].settings, image);
  }
  for (std::size_t k = 0; k < count; ++k) {
    checks[k].image = loads[loadOf[k]].image;
    checks[k].totals = &loads[loadOf[k]].totals;
  }
  const Result<std::size_t> explainLoads =
      StartExplainLoads(settings, checks[0], &loads[loadCount], &run->images);
  if (!explainLoads.ok()) return explainLoads.error();
  loadCount += *explainLoads;
  runInput.keepLoadedBytes = files.patchedPath != nullptr;
  runInput.text = PatchTextTaker(&runPatched, &runInput.pipeline);
  runInput.symbols = InsertSymbolCheck(&run->symbols);
  WantPatchedOutput(files, checks.data(), count);
  // The helpers start while the file is loaded, and wait for it.
  std::vector<sMISR> misrs(count);
  sCheckCrew* crew = ProcessCrew();
  StartCheckCrew(crew, checks.data(), misrs.data(), count);
  TOLVANE_TRY(LoadInputFile(&runInput, files.sRecordPath, &settings.inputFormat,
                            settings.binaryAddress, loads.data(), loadCount));
  files = RunFiles(settings);  // with the format read

  for (std::size_t k = 0; k < count; ++k) TOLVANE_TRY(RequireDataInFedLines(&checks[k], files));
  TOLVANE_TRY(ComputeCheckCrew(crew));
  const Result<sSlotRefusal> prepared =
      PreparePatchedFile(&runPatched, &runInput, files, checks.data(), misrs.data(), count);
  if (!prepared.ok()) return prepared.error();
  const sSlotRefusal& refusal = *prepared;
  if (refusal.check < count) {
    return PrefixedError(
        run->prefixes[refusal.check],
        HintError(SlotRefusalMessage(checks[refusal.check].settings, refusal.found)));
  }
  if (settings.quiet == 0) PrintReports(settings, stdout, checks.data(), misrs.data(), count);
  TOLVANE_TRY(WriteOutputFile(settings, checks.data(), misrs.data(), count));
  const Result<sVerdict> verdict = PrintVerdict(settings, checks.data(), misrs.data(), count);
  if (!verdict.ok()) return verdict.error();
  if (!verdict->keepOutputs) return sRunEnd{verdict->status, false};
  TOLVANE_TRY(WriteNewOutputs(settings, checks.data(), misrs.data(), count));
  return sRunEnd{verdict->status, true};
}
