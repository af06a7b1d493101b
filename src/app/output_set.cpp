#include "app/output_set.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// The one set whose outputs the signal handler takes back.
OutputSet* volatile caughtSet = nullptr;

// A name that is taken already is followed by another: the names are random, so the names
// that killed runs left behind never run out, and only a fault ends the trying.
constexpr unsigned MAX_NAME_TRIES = 100;

// Holds the signals that take the outputs back while an output changes its stage, so that the
// rollback of a signal finds every step done or not begun.
class SignalHold {
 public:
  SignalHold() {
    if (depth++ == 0) HoldEndingSignals(true);
  }
  ~SignalHold() {
    if (--depth == 0 && !heldForGood) HoldEndingSignals(false);
  }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  static void HoldForGood() {
    heldForGood = true;
    HoldEndingSignals(true);
  }

 private:
  static inline int depth = 0;
  static inline bool heldForGood = false;
};

sNewOutput BlankOutput(const char* path, const char* what, sStagedNames* names) {
  sNewOutput output{};
  output.path = path;
  output.what = what;
  output.names = names;
  return output;
}

// "<start> <what>: <path>.", as the command line prints it.
Error OutputError(const char* start, const char* what, const char* path) {
  return LineError(std::string(start) + " " + what + ": " + path + ".\n");
}

Error OpenError(const char* what, const char* path) {
  return OutputError("Cannot open file for writing", what, path);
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

// A name beside target, in its folder: "tolvane-<16 hex digits><kind>", short whatever
// target's own name, so that a name as long as the file system allows still has one. The
// number is random: runs at the same time, and names left by runs that were killed, almost
// never meet, and whoever takes such a name takes it exclusively.
std::mt19937_64 SeededNumbers() {
  std::random_device device;
  std::seed_seq seed{
      device(), device(),
      static_cast<unsigned>(std::chrono::high_resolution_clock::now().time_since_epoch().count()),
      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&device))};
  return std::mt19937_64(seed);
}

}  // namespace

OutputSet::OutputSet() : numbers_(SeededNumbers()) {}

fs::path OutputSet::SiblingName(const fs::path& target, const char* kind) {
  char name[40];
  std::snprintf(name, sizeof name, "tolvane-%016llx%s", static_cast<unsigned long long>(numbers_()),
                kind);
  return target.parent_path() / name;
}

// Copies the earlier file at target under a new name of its own, with its mode: for a file
// system without second names. LINK_DONE with *name set, LINK_SOURCE_GONE, or LINK_FAILED.
eLinkResult OutputSet::CopyEarlierFile(const fs::path& target, fs::path* name) {
  std::FILE* copy = nullptr;
  for (unsigned n = 0; n < MAX_NAME_TRIES && copy == nullptr; ++n) {
    *name = SiblingName(target, ".old");
    const eCreateResult created = CreateFileExclusively(*name, true, &copy);
    if (created == CREATE_FAILED) return LINK_FAILED;
  }
  if (copy == nullptr) return LINK_FAILED;
  std::FILE* source = OpenSharedForReading(target);
  if (source == nullptr) {
    std::fclose(copy);
    RemoveName(name->c_str());
    return fs::exists(EntryStatus(target)) ? LINK_FAILED : LINK_SOURCE_GONE;
  }
  char* buffer = scratch_[0];
  std::size_t got;
  bool copied = true;
  while (copied && (got = std::fread(buffer, 1, sizeof scratch_[0], source)) > 0) {
    copied = std::fwrite(buffer, 1, got, copy) == got;
  }
  copied = copied && std::ferror(source) == 0;
  std::fclose(source);
  copied = copied && CopyPermissions(target, copy, *name) && SyncFile(copy);
  copied = std::fclose(copy) == 0 && copied;
  // The copy is the earlier file for whoever looks at it once it is put back: its time stamp
  // too.
  std::error_code error;
  const fs::file_time_type stamp = fs::last_write_time(target, error);
  if (copied && !error) fs::last_write_time(*name, stamp, error);
  copied = copied && !error;
  if (!copied) {
    RemoveName(name->c_str());
    return LINK_FAILED;
  }
  return LINK_DONE;
}

// Gives the earlier file at target a second name, or where the file system has none a copy;
// *name is set with LINK_DONE. LINK_SOURCE_GONE when there is no file (any more).
eLinkResult OutputSet::KeepEarlierFile(const fs::path& target, fs::path* name) {
  for (unsigned n = 0; n < MAX_NAME_TRIES; ++n) {
    *name = SiblingName(target, ".old");
    const eLinkResult linked = LinkToNewName(target, *name);
    if (linked == LINK_NAME_TAKEN) continue;
    if (linked == LINK_UNSUPPORTED) return CopyEarlierFile(target, name);
    return linked;
  }
  return LINK_FAILED;
}

// True when the file at target holds the bytes of the temporary file, the sizes compared first,
// and has no other name: a file of another run that may still be taken back has one, and so
// has a file with hard links, which is replaced as it always was.
bool OutputSet::SameContent(const fs::path& temporary, const fs::path& target) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(temporary, error);
  if (error || fs::file_size(target, error) != size || error) return false;
  std::FILE* a = OpenSharedForReading(temporary);
  std::FILE* b = a != nullptr ? OpenSharedForReading(target) : nullptr;
  bool same = b != nullptr && HasOneName(b);
  char* bufferA = scratch_[0];
  char* bufferB = scratch_[1];
  constexpr std::size_t piece = sizeof scratch_[0];
  while (same) {
    const std::size_t got = std::fread(bufferA, 1, piece, a);
    same = std::fread(bufferB, 1, piece, b) == got && std::memcmp(bufferA, bufferB, got) == 0;
    if (got < piece) break;
  }
  same = same && std::ferror(a) == 0 && std::ferror(b) == 0;
  if (a != nullptr) std::fclose(a);
  if (b != nullptr) std::fclose(b);
  return same;
}

namespace {

// The name as the messages give it, cut short where it does not fit.
void CopyText(const std::string& text, char (&into)[NATIVE_NAME_SIZE]) {
  const std::size_t size = text.copy(into, NATIVE_NAME_SIZE - 1);
  into[size] = '\0';
}

}  // namespace

Status OutputSet::RefuseUnwritable(const char* path, const char* what) const {
  fs::path target;
  fs::file_status status;
  if (!FollowLinks(DecodeArgumentPath(path), &target, &status)) return {};  // opening will say so
  if (!fs::exists(status) || fs::is_directory(status)) return {};
  if (!MayWriteFile(target)) return OpenError(what, path);
  return {};
}

// Gives the text output its buffer of a whole record (beyond it, the writes go in pieces of
// its size).
void OutputSet::HoldWholeText(sNewOutput& output) {
  char* buffer = textBuffers_[output.names - names_];
  std::setvbuf(output.file, buffer, _IOFBF, TEXT_BUFFER_SIZE);
}

// Opens output for path, whose links lead to target, an entry of the kind status; with nothing
// created when it cannot be. The slot's names are kept for the rollback.
OutputSet::eOpenResult OutputSet::OpenOutput(sNewOutput& output, const char* path, const char* what,
                                             bool binary, const fs::path& target,
                                             const fs::file_status& status) {
  SignalHold hold;
  output = BlankOutput(path, what, output.names);
  if (IsWrittenDirectly(path, status)) {
    output.file = OpenPathFile(path, binary ? "wb" : "w");
    if (output.file != nullptr && !binary) HoldWholeText(output);
    return output.file != nullptr ? OPEN_DONE : OPEN_FAILED;
  }
  sStagedNames& names = *output.names;
  if (!CopyNativeName(target, names.target)) return OPEN_FAILED;
  output.target = target;
  for (unsigned n = 0; n < MAX_NAME_TRIES && output.temporary.empty(); ++n) {
    const fs::path name = SiblingName(target, ".tmp");
    if (!CopyNativeName(name, names.temporary)) return OPEN_FAILED;
    const eCreateResult created = CreateFileExclusively(name, binary, &output.file);
    if (created == CREATE_FAILED) return OPEN_NO_TEMPORARY;
    if (created == CREATE_DONE) output.temporary = name;
  }
  if (output.file == nullptr) return OPEN_FAILED;
  output.stage = STAGE_WRITING;
  if (!binary) HoldWholeText(output);
  // A file that is replaced keeps its mode (and owner); placing checks later that the path
  // still holds the file written here.
  const bool ready =
      IdentityOfOpenFile(output.file, &output.written) &&
      (!fs::is_regular_file(status) || CopyPermissions(target, output.file, output.temporary));
  if (!ready) {
    std::fclose(output.file);
    output.file = nullptr;
    RemoveName(names.temporary);
    output.stage = STAGE_NONE;
    output.temporary.clear();
  }
  return ready ? OPEN_DONE : OPEN_FAILED;
}

// The next free slot, its names attached.
sNewOutput& OutputSet::NextOutput() {
  const std::size_t k = static_cast<std::size_t>(count_);
  outputs_[k].names = &names_[k];
  return outputs_[k];
}

Result<sNewOutput*> OutputSet::Begin(const char* path, const char* what, bool binary) {
  SignalHold hold;
  sNewOutput& output = NextOutput();
  output = BlankOutput(path, what, output.names);
  count_ = count_ + 1;
  fs::path target;
  fs::file_status status;
  if (!FollowLinks(DecodeArgumentPath(path), &target, &status) ||
      OpenOutput(output, path, what, binary, target, status) != OPEN_DONE) {
    return OpenError(what, path);
  }
  return &output;
}

sNewOutput* OutputSet::TryBegin(const char* path, const char* what, bool binary) {
  fs::path target;
  fs::file_status status;
  if (!FollowLinks(DecodeArgumentPath(path), &target, &status) || IsWrittenDirectly(path, status))
    return nullptr;
  SignalHold hold;
  sNewOutput& output = NextOutput();
  // An output that cannot be opened leaves nothing behind.
  if (OpenOutput(output, path, what, binary, target, status) != OPEN_DONE) return nullptr;
  count_ = count_ + 1;
  return &output;
}

sNewOutput* OutputSet::Reserve(const char* path, const char* what) {
  SignalHold hold;
  sNewOutput& output = NextOutput();
  output = BlankOutput(path, what, output.names);
  output.replaceAlways = true;
  fs::path target;
  fs::file_status status;
  if (!FollowLinks(DecodeArgumentPath(path), &target, &status) || IsWrittenDirectly(path, status)) {
    // Opened as it is: a device, a pipe, or what only opening it can judge (a directory, a
    // loop of links).
    output.file = OpenPathFile(path, "w");
    if (output.file == nullptr) return nullptr;
    HoldWholeText(output);
  } else {
    // A new name is taken at once by an empty file, closed again: held open, it would keep
    // a concurrent run on Windows from opening the same name.
    std::FILE* file = nullptr;
    switch (CreateFileExclusively(target, false, &file)) {
      case CREATE_DONE: {
        const bool known = CopyNativeName(target, output.names->created) &&
                           IdentityOfOpenFile(file, &output.createdFile);
        if (known) output.hasCreated = 1;
        if (std::fclose(file) != 0 || !known) {
          if (known) output.hasCreated = 0;
          RemoveName(target.c_str());
          return nullptr;
        }
        break;
      }
      case CREATE_NAME_TAKEN:
        if (!MayOpenForWriting(target)) return nullptr;
        break;
      case CREATE_FAILED:
        return nullptr;
    }
  }
  count_ = count_ + 1;
  return &output;
}

bool OutputSet::BeginReserved(sNewOutput* output) {
  if (output->file != nullptr) return true;
  SignalHold hold;
  const char* path = output->path;
  // What the start of the run created stays the run's, whatever is opened now.
  const sNewOutput reserved = *output;
  fs::path target;
  fs::file_status status;
  const eOpenResult opened = FollowLinks(DecodeArgumentPath(path), &target, &status)
                                 ? OpenOutput(*output, path, output->what, false, target, status)
                                 : OPEN_FAILED;
  if (opened == OPEN_NO_TEMPORARY) {
    // No temporary file can be made beside it (a folder that the user may not write in): the
    // file itself is emptied and written, which a run that fails after this point can no
    // longer undo.
    *output = BlankOutput(path, output->what, output->names);
    output->file = OpenPathFile(path, "w");
    if (output->file != nullptr) HoldWholeText(*output);
  }
  output->replaceAlways = true;
  output->createdFile = reserved.createdFile;
  output->hasCreated = reserved.hasCreated;
  return output->file != nullptr;
}

Status OutputSet::End(sNewOutput* output) {
  std::FILE* file = output->file;
  bool written = std::fflush(file) == 0 && !std::ferror(file);
  // An output of the options whose file holds the same bytes already leaves it untouched,
  // time stamp and mode included, so that nothing that depends on it is built again.
  if (written && !output->temporary.empty() && !output->replaceAlways &&
      fs::is_regular_file(EntryStatus(output->target)) &&
      SameContent(output->temporary, output->target)) {
    SignalHold hold;
    output->file = nullptr;
    written = std::fclose(file) == 0 && RemoveName(output->names->temporary);
    if (written) {
      output->stage = STAGE_NONE;
      output->unchanged = true;
      return {};
    }
    return WriteError(*output);
  }
  // The data on the disk before the rename that makes it the file: a power cut after the run
  // finds the new content or the earlier one, never an empty file.
  if (!output->temporary.empty()) written = written && SyncFile(file);
  output->file = nullptr;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return WriteError(*output);
  return {};
}

Error OutputSet::WriteError(const sNewOutput& output) {
  return OutputError("Cannot write", output.what, output.path);
}

// Puts output in place: the earlier file at target keeps a second name, and the temporary
// file is renamed over it. False when a step fails; the stage says what was done.
bool OutputSet::PlaceOutput(sNewOutput& output) {
  SignalHold hold;
  sStagedNames& names = *output.names;
  // Only a regular file is ever replaced, whatever happened to the name since the output
  // was begun.
  const fs::file_status status = EntryStatus(output.target);
  if (fs::is_regular_file(status)) {
    // A second name that could not be removed again would stay behind.
    if (!MayReplaceInFolder(output.target)) return false;
    switch (KeepEarlierFile(output.target, &output.earlier)) {
      case LINK_DONE:
        if (!CopyNativeName(output.earlier, names.earlier)) {
          RemoveName(output.earlier.c_str());
          return false;
        }
        CopyText(EncodeArgumentPath(output.earlier), names.earlierText);
        output.hasEarlier = 1;
        output.stage = STAGE_KEPT;
        break;
      case LINK_SOURCE_GONE:
        break;  // removed meanwhile: the new file takes a free name
      default:
        return false;
    }
  } else if (fs::exists(status)) {
    return false;
  }
  // The new file's second name, which a file system without them goes without.
  fs::path mark;
  eLinkResult marked = LINK_NAME_TAKEN;
  for (unsigned n = 0; n < MAX_NAME_TRIES && marked == LINK_NAME_TAKEN; ++n) {
    mark = SiblingName(output.target, ".new");
    if (!CopyNativeName(mark, names.mark)) return false;
    marked = LinkToNewName(output.temporary, mark);
  }
  if (marked == LINK_DONE) {
    output.hasMark = 1;
  } else if (marked != LINK_UNSUPPORTED) {
    return false;
  }
  if (!MoveReplacing(names.temporary, names.target)) return false;
  output.stage = STAGE_PLACED;
  return true;
}

namespace {

// Takes back what the run did for output: async-signal-safe, for the handler too. Uses only
// the names in the arrays and the calls of file_ops that a handler may make.
void RollBackOutput(sNewOutput& output) {
  const sStagedNames& names = *output.names;
  const std::sig_atomic_t stage = output.stage;
  if (stage == STAGE_WRITING || stage == STAGE_KEPT) {
    if (output.hasMark != 0) RemoveName(names.mark);
    RemoveName(names.temporary);
    // The earlier file is still at its path: its second name goes.
    if (output.hasEarlier != 0) RemoveName(names.earlier);
  } else if (stage == STAGE_PLACED) {
    if (!HoldsFile(names.target, output.written)) {
      // Another run has placed its own file since: that one stays, and so does nothing of
      // this run's.
      if (output.hasEarlier != 0) RemoveName(names.earlier);
    } else if (output.hasEarlier != 0) {
      if (!MoveReplacing(names.earlier, names.target)) {
        WriteOutputText("Cannot put back the earlier file ");
        WriteOutputText(output.path);
        WriteOutputText(": its content is in ");
        WriteOutputText(names.earlierText);
        WriteOutputText(".\n");
      }
    } else {
      RemoveName(names.target);
    }
    if (output.hasMark != 0) RemoveName(names.mark);
  }
  output.stage = STAGE_NONE;
  output.hasEarlier = 0;
  output.hasMark = 0;
  // The empty file that took a new name at the start of the run, put back above if it was
  // the earlier file.
  if (output.hasCreated != 0 && HoldsFile(names.created, output.createdFile)) {
    RemoveName(names.created);
  }
  output.hasCreated = 0;
}

void RollBackCaughtSet() {
  OutputSet* set = caughtSet;
  if (set != nullptr) set->RollBack();
}

}  // namespace

void OutputSet::RollBack() {
  for (std::sig_atomic_t i = count_; i-- > 0;) RollBackOutput(outputs_[i]);
}

Status OutputSet::Place() {
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
    sNewOutput& output = outputs_[i];
    if (output.target.empty() || output.unchanged || output.stage == STAGE_PLACED) continue;
    if (!PlaceOutput(output)) return WriteError(output);
  }
  // The new names themselves on the disk too: for a file that replaced none, the rename alone
  // is no entry that survives a power cut.
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
    const sNewOutput& output = outputs_[i];
    // The run's own empty file at the start was such a name too.
    if (output.stage != STAGE_PLACED || (output.hasEarlier != 0 && output.hasCreated == 0)) {
      continue;
    }
    if (!SyncFolder(output.target.parent_path())) return WriteError(output);
  }
  return {};
}

void OutputSet::CatchSignals() {
  caughtSet = this;
  CatchEndingSignals(RollBackCaughtSet);
}

void OutputSet::HoldSignals() {
  SignalHold::HoldForGood();
}

Status OutputSet::Keep() {
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
    sNewOutput& output = outputs_[i];
    if (output.stage != STAGE_PLACED) continue;
    // The earlier file's second name first: until the new file's own goes too, the output
    // can still be taken back.
    if ((output.hasEarlier != 0 && !RemoveName(output.names->earlier)) ||
        (output.hasMark != 0 && !RemoveName(output.names->mark))) {
      return WriteError(output);
    }
    output.stage = STAGE_NONE;
    output.hasEarlier = 0;
    output.hasMark = 0;
    output.hasCreated = 0;
  }
  return {};
}

void OutputSet::Discard() {
  for (std::size_t i = static_cast<std::size_t>(count_); i-- > 0;) {
    sNewOutput& output = outputs_[i];
    if (output.file != nullptr) std::fclose(output.file);
    output.file = nullptr;
  }
  // What the run printed comes before what the rollback says.
  std::fflush(stdout);
  RollBack();
}

OutputSet& RunOutputs() {
  // Static: the buffers are large, and the signal handler reaches the set through caughtSet.
  static OutputSet outputs;
  return outputs;
}
