#include "cli/driver.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/exit.h"
#include "cli/options.h"
#include "cli/run_settings.h"
#include "cli/validate.h"
#include "flash/flash_image.h"
#include "misr/misr.h"
#include "misr/sequences.h"
#include "report/report.h"
#include "srecord/srecord_loader.h"

void ReadBaseAddress() {
  if (runSettings.baseAddressText == nullptr) FailWithHint("Missing base address.");
  const std::uint32_t value = ParseHex(runSettings.baseAddressText);
  runSettings.baseAddress = value;
  runSettings.effectiveBase = value == 0x180000 ? 0x280000 : value;
}

namespace {

// The absolute, normalised path that text names, with its own symlinks followed even when
// they dangle (a dangling link is where fopen would create the file). Relative paths are
// made absolute first: weakly_canonical leaves a relative path whose first part does not
// exist relative, so "sub/../new.sx" and "new.sx" would not compare equal.
std::filesystem::path ResolvedPath(const char* text, std::error_code& error) {
  namespace fs = std::filesystem;
  fs::path path = fs::absolute(text, error);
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
  std::error_code error;
  if (fs::exists(first, error) && fs::exists(second, error)) {
    const bool same = fs::equivalent(first, second, error);
    if (!error) return same;
  }
  const fs::path a = ResolvedPath(first, error);
  if (error) return false;
  const fs::path b = ResolvedPath(second, error);
  if (error) return false;
  return a == b;
}

void OpenOutputFile() {
  const char* path = runSettings.outPath;
  if (path == nullptr) return;
  // Opening the output empties it: it must never be the file that is about to be read.
  if (runSettings.sRecordPath != nullptr && IsSameFile(runSettings.sRecordPath, path)) {
    FailWithLine("Cannot write output to the s-record file: %s.\n", path);
  }
  runSettings.outFile = std::fopen(path, "wt");
  if (runSettings.outFile == nullptr) {
    FailWithLine("Cannot open file for writing output: %s.\n", path);
  }
}

void WriteOutputFile(const sMISR& misr) {
  std::FILE* file = runSettings.outFile;
  if (file == nullptr) return;
  PrintReport(file, misr);
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  runSettings.outFile = nullptr;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    FailWithLine("Cannot write output file: %s.\n", runSettings.outPath);
  }
}

void RunTolvane(int argc, const char* const* argv) {
  ParseArguments(argc, argv);
  ValidateInterleave();
  ValidateFlashType();
  ValidateBankIndex();
  ValidateMcrValue();
  ValidateEccAlgorithm();
  ValidateAddressSequence();
  ValidateBlockSelects();
  ReadBaseAddress();
  OpenOutputFile();
  LoadSRecordFile();
  sMISR misr;
  ComputeMisrs(&misr);
  PrintReport(stdout, misr);
  WriteOutputFile(misr);
  ExitProgram(0);
}
