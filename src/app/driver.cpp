#include "app/driver.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "app/checks_file.h"
#include "app/checks_run.h"
#include "app/exit.h"
#include "app/options.h"
#include "app/output_set.h"
#include "app/record_outputs.h"
#include "app/run_settings.h"
#include "app/verify.h"
#include "lib/analysis/block_facts.h"
#include "lib/flash/flash_image.h"
#include "lib/input/input_file.h"
#include "lib/input/source_facts.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/misr.h"
#include "lib/misr/sequences.h"
#include "lib/output/c_file.h"
#include "lib/output/c_names.h"
#include "lib/output/insert_symbol.h"
#include "lib/output/patched_output.h"
#include "lib/output/report.h"
#include "lib/settings/check_settings.h"
#include "lib/settings/option_table.h"
#include "platform/paths.h"

namespace {

// The absolute, normalised path that named names, with its own symlinks followed even when
// they dangle (a dangling link is where fopen would create the file). Relative paths are
// made absolute first: weakly_canonical leaves a relative path whose first part does not
// exist relative, so "sub/../new.sx" and "new.sx" would not compare equal.
std::filesystem::path ResolvedPath(const std::filesystem::path& named, std::error_code& error) {
  namespace fs = std::filesystem;
  fs::path path = fs::absolute(named, error);
  if (error) return {};
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code statusError;
    if (!fs::is_symlink(fs::symlink_status(path, statusError))) break;
    const fs::path target = fs::read_symlink(path, statusError);
    if (statusError) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return fs::weakly_canonical(path, error);
}

}  // namespace

bool IsSameFile(const char* first, const char* second) {
  namespace fs = std::filesystem;
  // A device such as NUL or /dev/null keeps nothing that another output could take the place
  // of: two outputs, or an output and the input, never clash there.
  if (IsStreamDevice(first) || IsStreamDevice(second)) return false;
  std::error_code error;
  const fs::path firstPath = ComparablePath(DecodeArgumentPath(first));
  const fs::path secondPath = ComparablePath(DecodeArgumentPath(second));
  if (IsSameFileThroughVolume(firstPath, secondPath)) return true;
  if (fs::exists(firstPath, error) && fs::exists(secondPath, error)) {
    const bool same = fs::equivalent(firstPath, secondPath, error);
    if (!error) return same;
  }
  const fs::path a = ResolvedPath(firstPath, error);
  if (error) return false;
  const fs::path b = ResolvedPath(secondPath, error);
  if (error) return false;
  return IsSamePathSpelling(a, b);
}

namespace {

// Ends the run with a message about the output file at path; format holds the %s of the
// output's name, then the %%s of the path.
[[noreturn]] void FailWithOutputClash(const char* format, const char* what, const char* other,
                                      const char* path) {
  char message[160];
  std::snprintf(message, sizeof message, format, what, other);
  FailWithLine(message, path);
}

}  // namespace

void RefuseOutputClashes() {
  // Every file that a run can write, in the order in which they are checked.
  const std::vector<const OptionSpec*> outputs = OutputOptions();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OptionSpec& output = *outputs[i];
    const char* path = runSettings.*output.text;
    if (path == nullptr) continue;
    // Writing an output empties it: it must never be the file that is about to be read, nor
    // the file of another output.
    if (runSettings.sRecordPath != nullptr && IsSameFile(runSettings.sRecordPath, path)) {
      FailWithOutputClash("Cannot write %s to the s-record file: %%s.\n", output.what, "", path);
    }
    for (std::size_t j = 0; j < i; ++j) {
      const char* otherPath = runSettings.*outputs[j]->text;
      if (otherPath != nullptr && IsSameFile(otherPath, path)) {
        FailWithOutputClash("Cannot write %s to the same file as %s: %%s.\n", output.what,
                            outputs[j]->what, path);
      }
    }
    // It prints the size and SHA-256 of the S-record file.
    if (output.rule == ValueRule::RECORD) sourceFacts.wanted = true;
  }
}

void RefuseOutputsOnFile(const char* inputPath, const char* what) {
  for (const OptionSpec* output : OutputOptions()) {
    const char* path = runSettings.*output->text;
    if (path != nullptr && IsSameFile(inputPath, path)) {
      FailWithOutputClash("Cannot write %s to %s: %%s.\n", output->what, what, path);
    }
  }
}

void OpenOutputFile() {
  RefuseOutputClashes();
  // An existing file that the user may not write is refused before anything is written.
  for (const OptionSpec* output : OutputOptions()) {
    const char* newPath = runSettings.*output->text;
    if (output->text != &OptionTexts::outPath && newPath != nullptr) {
      OrFail(RunOutputs().RefuseUnwritable(newPath, output->what));
    }
  }
  const char* path = runSettings.outPath;
  if (path == nullptr) return;
  // Opened, and created if new, before the input is read; an earlier file is replaced only
  // once the report is complete, and a failed run leaves it as it was.
  runSettings.outFile = RunOutputs().Reserve(path, "output file");
  if (runSettings.outFile == nullptr) {
    FailWithLine("Cannot open file for writing output: %s.\n", path);
  }
}

void PrintReports(std::FILE* stream, const sCheck* checks, const sMISR* misrs, std::size_t count) {
  const sRunFiles files = RunFiles();
  for (std::size_t k = 0; k < count; ++k) {
    if (checks[k].name != nullptr) std::fprintf(stream, "Check %s\n", checks[k].name);
    std::string report;
    WriteReport(report, checks[k].settings, files, misrs[k]);
    std::fwrite(report.data(), 1, report.size(), stream);
  }
}

void WriteOutputFile(const sCheck* checks, const sMISR* misrs, std::size_t count) {
  sNewOutput* output = runSettings.outFile;
  if (output == nullptr) return;
  if (!RunOutputs().BeginReserved(output)) {
    FailWithLine("Cannot open file for writing output: %s.\n", runSettings.outPath);
  }
  PrintReports(output->file, checks, misrs, count);
  // "Cannot write output file: <path>." when not all of it reached the file.
  OrFail(RunOutputs().End(output));
}

void WriteNewOutputs(const sCheck* checks, const sMISR* misrs, std::size_t count) {
  const sRunFiles files = RunFiles();
  const char* symbol = runSettings.cSymbolText != nullptr ? runSettings.cSymbolText : "exp_MISR";
  WriteRecordOutputs(checks, misrs, count, files, symbol);
  OrFail(WritePatchedFile(&runPatched, runInput, files));
  OrFail(RunOutputs().Place());
}

void ValidateCSymbol(const char* text) {
  if (text == nullptr) return;
  const eArrayName kind = ClassifyArrayName(text);
  if (kind == ARRAY_NAME_NOT_IDENTIFIER || kind == ARRAY_NAME_KEYWORD) {
    FailWithHint(
        "Invalid input of C symbol: not a C identifier of at most 63 characters, nor a keyword.");
  }
  if (kind == ARRAY_NAME_RESERVED) {
    FailWithHint(
        "Invalid input of C symbol: a name reserved by C or C++, or declared by <stdint.h>, "
        "<stddef.h> or the C file.");
  }
  if (runSettings.cFilePath == nullptr && runSettings.hFilePath == nullptr) {
    FailWithHint("Invalid input of C symbol: it names the array of --c-file, which is not given.");
  }
}

namespace {

[[noreturn]] void RunPhases(int argc, const char* const* argv) {
  ParseArguments(argc, argv);
  if (runSettings.checksPath != nullptr) RunChecksFile();
  sRunFiles files = RunFiles();
  sCheck check{};
  const OptionTexts& texts = runSettings;
  OrFail(ValidateCheckTexts(texts, LAX_HEX, &check.settings));
  FlashImages images;  // the run's; a run ends without returning, so they last to the exit
  std::uint8_t* image = OrFail(images.Create(check.settings.arraySize));
  runSettings.requireData = OrFail(ValidateRequireData(runSettings.requireDataText));
  runSettings.quiet = OrFail(ValidateQuiet(runSettings.quietText));
  check.settings.requireData = runSettings.requireData;
  OrFail(ValidateInsertAddress(texts.insertAddressText, texts.insertSymbolText, files, &check));
  OrFail(ValidateInputFormat(runSettings.inputFormatText, runSettings.binaryAddressText,
                             &runSettings.inputFormat, &runSettings.binaryAddress));
  ValidateCSymbol(runSettings.cSymbolText);
  check.image = image;
  ValidateVerifyOptions(&check, 1);
  sInsertSymbols symbols;
  OrFail(ResolveInsertSymbol(&symbols, files, runSettings.inputFormat, &check));
  ReleaseInsertSymbolFile(&symbols);
  OpenOutputFile();
  // The run's image first; --explain adds the images of other bank mappings.
  sImageLoad loads[1 + MAX_EXPLAIN_LOADS];
  sImageLoad& load = loads[0];
  StartImageLoad(&load, check.settings, image);
  const std::size_t loadCount = 1 + StartExplainLoads(check, loads + 1, &images);
  check.totals = &load.totals;
  runInput.keepLoadedBytes = runSettings.patchedPath != nullptr;
  runInput.text = PatchTextTaker(&runPatched);
  runInput.symbols = InsertSymbolCheck(&symbols);
  WantPatchSource(&runPatched, files, &check, 1);
  OrFail(LoadInputFile(&runInput, files.sRecordPath, &runSettings.inputFormat,
                       runSettings.binaryAddress, loads, loadCount));
  files = RunFiles();  // with the format read
  OrFail(RequireDataInFedLines(&check, files));
  sMISR misr;
  MisrWorkspace workspace;
  OrFail(ComputeMisrs(&check, &misr, workspace));
  const sSlotRefusal refusal =
      OrFail(PreparePatchedFile(&runPatched, &runInput, files, &check, &misr, 1));
  if (refusal.check < 1) FailWithHint(SlotRefusalMessage(check.settings, refusal.found).c_str());
  if (runSettings.quiet == 0) PrintReports(stdout, &check, &misr, 1);
  WriteOutputFile(&check, &misr, 1);
  const int status = PrintVerdict(&check, &misr, 1);
  WriteNewOutputs(&check, &misr, 1);
  ExitProgramWithOutputs(status);
}

}  // namespace

void RunTolvane(int argc, const char* const* argv) {
  RunOutputs().CatchSignals();
  try {
    RunPhases(argc, argv);
  } catch (const std::bad_alloc&) {
    // Beyond the images, what a run holds grows with its input file: the pages of its data,
    // the text of a patched copy. The outputs are taken back like after any failed run.
    FailWithLine("Not enough memory to read the s-record file: %s.\n",
                 runSettings.sRecordPath != nullptr ? runSettings.sRecordPath : "");
  }
}
