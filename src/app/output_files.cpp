#include "app/output_files.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/output_set.h"
#include "app/run_settings.h"
#include "lib/input/formatted.h"
#include "lib/input/source_facts.h"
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

// Writing an output empties it: it must never be the file that is about to be read, nor the
// file of another output.
Status RefuseOutputClashes(const sRunSettings& settings) {
  // Every file that a run can write, in the order in which they are checked.
  const std::vector<const OptionSpec*> outputs = OutputOptions();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OptionSpec& output = *outputs[i];
    const char* path = settings.*output.text;
    if (path == nullptr) continue;
    if (settings.sRecordPath != nullptr && IsSameFile(settings.sRecordPath, path)) {
      return LineError(Formatted("Cannot write %s to the s-record file: %s.\n", output.what, path));
    }
    for (std::size_t j = 0; j < i; ++j) {
      const char* otherPath = settings.*outputs[j]->text;
      if (otherPath != nullptr && IsSameFile(otherPath, path)) {
        return LineError(Formatted("Cannot write %s to the same file as %s: %s.\n", output.what,
                                   outputs[j]->what, path));
      }
    }
    // It prints the size and SHA-256 of the S-record file.
    if (output.rule == ValueRule::RECORD) runInput.facts.wanted = true;
  }
  return {};
}

}  // namespace

Status RefuseOutputsOnFile(const sRunSettings& settings, const char* inputPath, const char* what) {
  for (const OptionSpec* output : OutputOptions()) {
    const char* path = settings.*output->text;
    if (path != nullptr && IsSameFile(inputPath, path)) {
      return LineError(Formatted("Cannot write %s to %s: %s.\n", output->what, what, path));
    }
  }
  return {};
}

Status OpenOutputFile(sRunSettings& settings) {
  TOLVANE_TRY(RefuseOutputClashes(settings));
  // An existing file that the user may not write is refused before anything is written.
  for (const OptionSpec* output : OutputOptions()) {
    const char* newPath = settings.*output->text;
    if (output->text != &OptionTexts::outPath && newPath != nullptr) {
      TOLVANE_TRY(RunOutputs().RefuseUnwritable(newPath, output->what));
    }
  }
  const char* path = settings.outPath;
  if (path == nullptr) return {};
  // Opened, and created if new, before the input is read; an earlier file is replaced only
  // once the report is complete, and a failed run leaves it as it was.
  settings.outFile = RunOutputs().Reserve(path, "output file");
  if (settings.outFile == nullptr) {
    return LineError(Formatted("Cannot open file for writing output: %s.\n", path));
  }
  return {};
}
