#include "outputs/new_output.h"

#include <string>
#include <system_error>

#include "core/exit.h"
#include "core/paths.h"
#include "outputs/file_ops.h"

namespace {

namespace fs = std::filesystem;

sNewOutput newOutputs[MAX_NEW_OUTPUTS];
std::size_t newOutputCount = 0;

// Tries at most this many names for a temporary or an earlier file before giving up.
constexpr unsigned MAX_NAME_TRIES = 1000;

[[noreturn]] void FailWithOutput(const char* format, const char* what, const char* path) {
  std::string message = format;
  message.replace(message.find("<what>"), 6, what);
  FailWithLine(message.c_str(), path);
}

// named with the links of its last part followed, also when the last one dangles: a new file
// is then created where it points, and the link stays a link. *status is the kind of entry
// found there (not found, for a new name). False on a loop of links.
bool FollowLinks(const fs::path& named, fs::path* target, fs::file_status* status) {
  fs::path path = named;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    *status = fs::symlink_status(path, error);
    if (!fs::is_symlink(*status)) {
      *target = path;
      return true;
    }
    const fs::path link = fs::read_symlink(path, error);
    if (error) return false;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return false;
}

// The kind of entry at path itself, a link not followed.
fs::file_status EntryStatus(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error);
}

bool IsOtherThanRegularFile(const fs::file_status& status) {
  return fs::exists(status) && !fs::is_regular_file(status);
}

// The one place that decides how an output reaches its file: a path whose file exists and is
// not a regular file (a device, a pipe, a directory that fopen then refuses) is opened and
// written directly; only a regular file or a new name goes through a temporary file, which is
// later renamed onto it. status is that of the entry that path's links lead to. A device of
// Windows, such as NUL, has no file status to tell it by: its name does. A link that only the
// system can follow, such as /dev/stdout to a pipe, is judged by what the system opens.
bool IsWrittenDirectly(const char* path, const fs::file_status& status) {
  if (IsDeviceName(path) || IsOtherThanRegularFile(status)) return true;
  std::error_code error;
  return IsOtherThanRegularFile(fs::status(DecodeArgumentPath(path), error));
}

// A name beside target, in its folder: "tolvane-<n><kind>", short whatever target's own name,
// so that a name as long as the file system allows still has one. Whoever takes such a name
// takes it exclusively, so outputs and runs at the same time each find a number of their own.
fs::path SiblingName(const fs::path& target, unsigned n, const char* kind) {
  return target.parent_path() / ("tolvane-" + std::to_string(n) + kind);
}

// Removes the file at path if it is a regular file; never anything else.
void RemoveRegularFile(const fs::path& path) {
  if (!fs::is_regular_file(EntryStatus(path))) return;
  std::error_code error;
  fs::remove(path, error);
}

// Moves the regular file at target aside under a new name of its own; false when it cannot
// be moved. *earlier stays empty when there is no file there (any more).
bool MoveEarlierFileAside(const fs::path& target, fs::path* earlier) {
  for (unsigned n = 0; n < MAX_NAME_TRIES; ++n) {
    const fs::path name = SiblingName(target, n, ".old");
    switch (MoveToNewName(target, name)) {
      case MOVE_DONE:
        *earlier = name;
        return true;
      case MOVE_SOURCE_GONE:
        return true;
      case MOVE_NAME_TAKEN:
        continue;
      case MOVE_FAILED:
        return false;
    }
  }
  return false;
}

}  // namespace

void RefuseUnwritableNewOutput(const char* path, const char* what) {
  fs::path target;
  fs::file_status status;
  if (!FollowLinks(DecodeArgumentPath(path), &target, &status)) return;  // opening it will say so
  if (!fs::exists(status) || fs::is_directory(status)) return;
  if (!MayWriteFile(target))
    FailWithOutput("Cannot open file for writing <what>: %s.\n", what, path);
}

namespace {

// Opens output for path, whose links lead to target, an entry of the kind status; false, with
// nothing created, when it cannot be.
bool OpenNewOutput(sNewOutput& output, const char* path, const char* what, bool binary,
                   const fs::path& target, const fs::file_status& status) {
  output = sNewOutput{path, what, nullptr, {}, {}, {}, {}, false};
  if (IsWrittenDirectly(path, status)) {
    output.file = OpenPathFile(path, binary ? "wb" : "w");
  } else {
    output.target = target;
    for (unsigned n = 0; n < MAX_NAME_TRIES && output.temporary.empty(); ++n) {
      const fs::path name = SiblingName(target, n, ".tmp");
      const eCreateResult created = CreateFileExclusively(name, binary, &output.file);
      if (created == CREATE_FAILED) break;
      if (created == CREATE_DONE) output.temporary = name;
    }
    // A file that is replaced keeps its mode.
    if (output.file != nullptr && fs::is_regular_file(status)) {
      CopyPermissions(target, output.file, output.temporary);
    }
  }
  return output.file != nullptr;
}

}  // namespace

sNewOutput* BeginNewOutput(const char* path, const char* what, bool binary) {
  sNewOutput& output = newOutputs[newOutputCount++];
  output = sNewOutput{path, what, nullptr, {}, {}, {}, {}, false};
  fs::path target;
  fs::file_status status;
  if (!FollowLinks(DecodeArgumentPath(path), &target, &status) ||
      !OpenNewOutput(output, path, what, binary, target, status)) {
    FailWithOutput("Cannot open file for writing <what>: %s.\n", what, path);
  }
  return &output;
}

sNewOutput* TryBeginNewOutput(const char* path, const char* what, bool binary) {
  fs::path target;
  fs::file_status status;
  if (!FollowLinks(DecodeArgumentPath(path), &target, &status) || IsWrittenDirectly(path, status))
    return nullptr;
  sNewOutput& output = newOutputs[newOutputCount];
  // An output that cannot be opened leaves nothing behind.
  if (!OpenNewOutput(output, path, what, binary, target, status)) return nullptr;
  ++newOutputCount;
  return &output;
}

sNewOutput* ReserveNewOutput(const char* path, const char* what) {
  sNewOutput& output = newOutputs[newOutputCount];
  output = sNewOutput{path, what, nullptr, {}, {}, {}, {}, false};
  fs::path target;
  fs::file_status status;
  if (!FollowLinks(DecodeArgumentPath(path), &target, &status) || IsWrittenDirectly(path, status)) {
    // Opened as it is: a device, a pipe, or what only opening it can judge (a directory, a
    // loop of links).
    output.file = OpenPathFile(path, "w");
    if (output.file == nullptr) return nullptr;
  } else {
    // A new name is taken at once by an empty file, closed again: held open, it would keep
    // a concurrent run on Windows from opening the same name.
    std::FILE* file = nullptr;
    switch (CreateFileExclusively(target, false, &file)) {
      case CREATE_DONE:
        std::fclose(file);
        output.created = target;
        break;
      case CREATE_NAME_TAKEN:
        if (!MayOpenForWriting(target)) return nullptr;
        break;
      case CREATE_FAILED:
        return nullptr;
    }
  }
  ++newOutputCount;
  return &output;
}

bool BeginReservedOutput(sNewOutput* output) {
  if (output->file != nullptr) return true;
  const char* path = output->path;
  const fs::path created = output->created;
  fs::path target;
  fs::file_status status;
  const bool begun = FollowLinks(DecodeArgumentPath(path), &target, &status) &&
                     OpenNewOutput(*output, path, output->what, false, target, status);
  if (!begun) {
    // No temporary file can be made beside it (a folder that the user may not write in): the
    // file itself is emptied and written, which a run that fails after this point can no
    // longer undo.
    *output = sNewOutput{path, output->what, OpenPathFile(path, "w"), {}, {}, {}, {}, false};
  }
  output->created = created;
  return output->file != nullptr;
}

void EndNewOutput(sNewOutput* output) {
  std::FILE* file = output->file;
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  output->file = nullptr;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) FailWithOutput("Cannot write <what>: %s.\n", output->what, output->path);
}

void FailNewOutput(const sNewOutput* output) {
  FailWithOutput("Cannot write <what>: %s.\n", output->what, output->path);
}

void PlaceNewOutputs() {
  for (std::size_t i = 0; i < newOutputCount; ++i) {
    sNewOutput& output = newOutputs[i];
    if (output.target.empty() || output.placed) continue;
    // Only a regular file is ever moved aside or replaced, whatever happened to the name
    // since the output was begun.
    const fs::file_status status = EntryStatus(output.target);
    bool ready = !fs::exists(status);
    if (fs::is_regular_file(status)) ready = MoveEarlierFileAside(output.target, &output.earlier);
    if (!ready || !MoveReplacing(output.temporary, output.target)) {
      FailWithOutput("Cannot write <what>: %s.\n", output.what, output.path);
    }
    output.placed = true;
  }
}

void KeepNewOutputs() {
  for (std::size_t i = 0; i < newOutputCount; ++i) {
    if (!newOutputs[i].earlier.empty()) RemoveRegularFile(newOutputs[i].earlier);
  }
}

void DiscardNewOutputs() {
  for (std::size_t i = newOutputCount; i-- > 0;) {
    sNewOutput& output = newOutputs[i];
    if (output.file != nullptr) std::fclose(output.file);
    output.file = nullptr;
    // A device or a pipe has neither a temporary nor an earlier file: nothing to take back.
    if (output.placed) {
      // The earlier file back over the new one in one step, or the new one away when there
      // was none.
      if (output.earlier.empty()) RemoveRegularFile(output.target);
    } else if (!output.temporary.empty()) {
      RemoveRegularFile(output.temporary);
    }
    if (!output.earlier.empty()) MoveReplacing(output.earlier, output.target);
    // The empty file that took a new name at the start of the run, put back above if it had
    // been moved aside.
    if (!output.created.empty()) RemoveRegularFile(output.created);
  }
}
