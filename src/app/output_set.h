// The output files of a run as one transaction, an OutputSet: each is staged in a temporary file of
// its own in its folder, written completely and flushed to the disk; once every one of them is
// complete, each is put in place by a rename over its path, which replaces the earlier file
// in one step, the earlier file kept meanwhile under a second name (a hard link) beside it.
// At every instant each path holds its complete earlier content or its complete new content,
// whatever ends the process. A run that fails (status 1, a failed standard output, SIGINT,
// SIGTERM or SIGHUP) takes back what it placed, where the path still holds the file it
// placed there: a file that another run has placed since is left alone. Until the run ends,
// each new file has a second name too, which tells another run that it may still be taken
// back. A run that succeeds removes the second names. An output of the options whose new content
// equals its file byte for byte leaves the file untouched; the -o file is always replaced. The -o
// file is opened at the start of the run (Reserve), the others only once the report is printed.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <random>

#include "lib/base/error.h"
#include "platform/file_ops.h"

inline constexpr std::size_t MAX_NEW_OUTPUTS = 8;

// What a rollback needs of an output, in plain arrays: the signal handler reads them.
struct sStagedNames {
  NativeChar target[NATIVE_NAME_SIZE];
  NativeChar temporary[NATIVE_NAME_SIZE];
  NativeChar earlier[NATIVE_NAME_SIZE];  // the second name of the earlier file
  NativeChar mark[NATIVE_NAME_SIZE];     // a second name of the new file until the run ends
  NativeChar created[NATIVE_NAME_SIZE];  // the empty file that took a new name at the start
  char earlierText[NATIVE_NAME_SIZE];    // earlier, as the messages name it
};

enum eOutputStage {
  STAGE_NONE,     // nothing of the run on disk for it (or it is written directly)
  STAGE_WRITING,  // the temporary file exists
  STAGE_KEPT,     // the temporary file exists, and the earlier file has its second name
  STAGE_PLACED,   // the temporary file is at target; the second name, if any, still exists
};

struct sNewOutput {
  const char* path;                 // as given on the command line
  const char* what;                 // how the messages name it
  std::FILE* file;                  // open while it is being written, else null
  std::filesystem::path target;     // the file to replace: path with its links followed;
                                    // empty when path is written directly
  std::filesystem::path temporary;  // the file written, beside target; empty when none
  std::filesystem::path earlier;    // the second name of the earlier file while placing
  sFileIdentity written;            // the temporary file, which placing puts at target
  sFileIdentity createdFile;        // the empty file that the run created at the start, where
                                    // no file was (names->created, while hasCreated)
  bool replaceAlways;               // -o: replaced even when the content is the same
  bool unchanged;                   // the file at target holds the new content already
  volatile std::sig_atomic_t stage;
  volatile std::sig_atomic_t hasEarlier;  // the earlier file has its second name
  volatile std::sig_atomic_t hasMark;     // the new file has its second name
  volatile std::sig_atomic_t hasCreated;  // created names a file of the run
  sStagedNames* names;
};

class OutputSet {
 public:
  OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // "Cannot open file for writing <what>: <path>." when path names an existing file that the
  // user may not write. Asked before anything is written, as -o is refused; a link is judged by
  // the file it leads to.
  Status RefuseUnwritable(const char* path, const char* what) const;

  // Opens the file for a new output, as text or binary; "Cannot open file for writing <what>:
  // <path>." when it cannot be created. A path that names something other than a regular file
  // (a device, a pipe) is written directly, without a temporary file.
  Result<sNewOutput*> Begin(const char* path, const char* what, bool binary);

  // The same for a path that goes through a temporary file, but a file that cannot be opened
  // gives null, with nothing created; so does a path that is written directly (a device, a
  // pipe). For an output begun early, which Begin opens at its place in the run when this one
  // could not, and then says why.
  sNewOutput* TryBegin(const char* path, const char* what, bool binary);

  // Opens path for an output at the start of the run, failing where opening it as fopen's "w"
  // does would fail, but without emptying an existing file: a device or a pipe is opened as it
  // is; a new name is created empty, and removed again by a run that fails; an existing regular
  // file is only opened and closed again. Either is replaced by a temporary file once the
  // output is begun. Null, with nothing created, when it cannot be opened.
  sNewOutput* Reserve(const char* path, const char* what);

  // Begins an output reserved at the start: where it was not opened then, through a temporary
  // file beside the file it replaces or, when none can be made there, into that file itself,
  // emptied as fopen's "w" empties it. False when it cannot be opened any more.
  bool BeginReserved(sNewOutput* output);

  // Completes an output: flushed to the disk and closed, or, where the file at its path holds
  // the same bytes already (and it is not the -o file), removed again, so that the file stays
  // untouched. WriteError when not all of it was written.
  Status End(sNewOutput* output);

  // "Cannot write <what>: <path>.", for an output that cannot be completed.
  static Error WriteError(const sNewOutput& output);

  // Puts every ended output in place, the earlier file kept under a second name; WriteError of
  // the first that cannot be put in place.
  Status Place();

  // Before anything is written: makes SIGINT, SIGTERM and SIGHUP take back the outputs of this
  // set and end the run with status 128 + the signal, and a closed standard output fail as any
  // other. One set of a process catches them.
  void CatchSignals();

  // Holds those signals on this thread from now on, while the run ends.
  static void HoldSignals();

  // After a run with status 0: removes the second names of the earlier files. WriteError of an
  // output whose second name cannot be removed.
  Status Keep();

  // After a run with status 1: closes and removes every temporary file, and where a path still
  // holds the file that the run placed there, puts the earlier file back over it, or removes it
  // when there was none. "Cannot put back the earlier file <path>: its content is in <name>."
  // on standard output when the earlier file cannot be put back.
  void Discard();

  // Takes back every output: async-signal-safe, for the handler too.
  void RollBack();

 private:
  sNewOutput& NextOutput();
  std::filesystem::path SiblingName(const std::filesystem::path& target, const char* kind);
  bool SameContent(const std::filesystem::path& temporary, const std::filesystem::path& target);
  enum eOpenResult {
    OPEN_DONE,
    OPEN_NO_TEMPORARY,  // no temporary file can be created beside the file (a closed folder)
    OPEN_FAILED,
  };
  eLinkResult CopyEarlierFile(const std::filesystem::path& target, std::filesystem::path* name);
  eLinkResult KeepEarlierFile(const std::filesystem::path& target, std::filesystem::path* name);
  eOpenResult OpenOutput(sNewOutput& output, const char* path, const char* what, bool binary,
                         const std::filesystem::path& target,
                         const std::filesystem::file_status& status);
  void HoldWholeText(sNewOutput& output);
  bool PlaceOutput(sNewOutput& output);

  sNewOutput outputs_[MAX_NEW_OUTPUTS];
  sStagedNames names_[MAX_NEW_OUTPUTS];
  // Read by the signal handler: the outputs from 0 to it have their names in names_.
  volatile std::sig_atomic_t count_ = 0;
  std::mt19937_64 numbers_;  // of the names beside the targets
  // The buffers of the text outputs: each holds a whole record, so that it reaches its file in
  // one go when it is complete, and writing stops at the first write that fails.
  static constexpr std::size_t TEXT_BUFFER_SIZE = std::size_t{1} << 20;
  char textBuffers_[MAX_NEW_OUTPUTS][TEXT_BUFFER_SIZE];
  // For comparing and copying files, 64 KB at a time.
  char scratch_[2][std::size_t{1} << 16];
};

// The outputs of this process's run.
OutputSet& RunOutputs();
