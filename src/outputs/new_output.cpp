#include "outputs/new_output.h"

#include <filesystem>
#include <system_error>

#include "cli/exit.h"
#include "cli/paths.h"

namespace {

namespace fs = std::filesystem;

sNewOutput newOutputs[MAX_NEW_OUTPUTS];
std::size_t newOutputCount = 0;

[[noreturn]] void FailWithOutput(const char* format, const sNewOutput& output) {
  std::string message = format;
  message.replace(message.find("<what>"), 6, output.what);
  FailWithLine(message.c_str(), output.path);
}

// A name beside target that no file has yet.
std::string TemporarySibling(const fs::path& target) {
  std::error_code error;
  for (unsigned n = 0;; ++n) {
    fs::path candidate = target;
    candidate += ".tolvane-" + std::to_string(n) + ".tmp";
    if (!fs::exists(fs::symlink_status(candidate, error))) return EncodeArgumentPath(candidate);
  }
}

}  // namespace

sNewOutput* BeginNewOutput(const char* path, const char* what, bool binary) {
  sNewOutput& output = newOutputs[newOutputCount++];
  output = sNewOutput{path, what, nullptr, path, "", false};
  std::error_code error;
  const fs::file_status status = fs::status(DecodeArgumentPath(path), error);
  if (!fs::exists(status) || fs::is_regular_file(status)) {
    // Through the links to the file that they name, so that a link stays a link.
    const fs::path target =
        fs::weakly_canonical(fs::absolute(DecodeArgumentPath(path), error), error);
    if (!error) {
      output.placePath = EncodeArgumentPath(target);
      output.writePath = TemporarySibling(target);
    }
  }
  output.file = std::fopen(output.writePath.c_str(), binary ? "wb" : "w");
  if (output.file == nullptr) {
    FailWithOutput("Cannot open file for writing <what>: %s.\n", output);
  }
  return &output;
}

void EndNewOutput(sNewOutput* output) {
  std::FILE* file = output->file;
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  output->file = nullptr;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) FailWithOutput("Cannot write <what>: %s.\n", *output);
}

void PlaceNewOutputs() {
  for (std::size_t i = 0; i < newOutputCount; ++i) {
    sNewOutput& output = newOutputs[i];
    if (output.placePath.empty() || output.placed) continue;
    std::error_code error;
    const fs::path writePath = DecodeArgumentPath(output.writePath.c_str());
    const fs::path placePath = DecodeArgumentPath(output.placePath.c_str());
    fs::rename(writePath, placePath, error);
    if (error) {
      // Where a rename does not replace an existing file, remove it first.
      fs::remove(placePath, error);
      fs::rename(writePath, placePath, error);
    }
    if (error) FailWithOutput("Cannot write <what>: %s.\n", output);
    output.placed = true;
  }
}

void DiscardNewOutputs() {
  for (std::size_t i = 0; i < newOutputCount; ++i) {
    sNewOutput& output = newOutputs[i];
    if (output.file != nullptr) std::fclose(output.file);
    output.file = nullptr;
    if (output.placePath.empty()) continue;  // a device or a pipe: nothing to take back
    std::error_code error;
    fs::remove(DecodeArgumentPath((output.placed ? output.placePath : output.writePath).c_str()),
               error);
  }
  newOutputCount = 0;
}
