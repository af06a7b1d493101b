// The output files of a run, written all or nothing. Each is written to a temporary file of
// its own beside it, created where no entry existed; once every one of them has been written
// completely, each earlier file is moved aside and the new one renamed onto its path. A run
// that ends with status 1 puts every earlier file back and removes what it wrote, so that no
// file claims a success that did not happen and no file is lost; a run that ends with status 0
// removes the earlier files it moved aside. The -o file is opened at the start of the run
// (ReserveNewOutput), the others only once the report is printed.
#pragma once

#include <cstdio>
#include <filesystem>

inline constexpr std::size_t MAX_NEW_OUTPUTS = 8;

struct sNewOutput {
  const char* path;                 // as given on the command line
  const char* what;                 // how the messages name it
  std::FILE* file;                  // open while it is being written, else null
  std::filesystem::path target;     // the file to replace: path with its links followed;
                                    // empty when path is written directly
  std::filesystem::path temporary;  // the file written, beside target; empty when none
  std::filesystem::path earlier;    // the earlier file at target, moved aside while placing
  std::filesystem::path created;    // the empty file that the run created at the start, where
                                    // no file was; empty when none
  bool placed;                      // temporary has been renamed onto target
};

// Ends the run with "Cannot open file for writing <what>: <path>." when path names an
// existing file that the user may not write. Called before anything is written, as -o is
// refused; a link is judged by the file it leads to.
void RefuseUnwritableNewOutput(const char* path, const char* what);

// Opens the file for a new output, as text or binary; ends the run with "Cannot open file for
// writing <what>: <path>." when it cannot be created. A path that names something other than
// a regular file (a device, a pipe) is written directly, without a temporary file.
sNewOutput* BeginNewOutput(const char* path, const char* what, bool binary);

// The same for a path that goes through a temporary file, but a file that cannot be opened
// gives null, with nothing created and nothing printed; so does a path that is written
// directly (a device, a pipe). For an output begun early, which BeginNewOutput opens at its
// place in the run when this one could not, and then says why.
sNewOutput* TryBeginNewOutput(const char* path, const char* what, bool binary);

// Opens path for an output at the start of the run, failing where opening it as fopen's "w"
// does would fail, but without emptying an existing file: a device or a pipe is opened as it
// is; a new name is created empty, and removed again by a run that fails; an existing regular
// file is only opened and closed again. Either is replaced by a temporary file once the
// output is begun. Null, with nothing created, when it cannot be opened.
sNewOutput* ReserveNewOutput(const char* path, const char* what);

// Begins an output reserved at the start: where it was not opened then, through a temporary
// file beside the file it replaces or, when none can be made there, into that file itself,
// emptied as fopen's "w" empties it. False when it cannot be opened any more.
bool BeginReservedOutput(sNewOutput* output);

// Closes it; ends the run with "Cannot write <what>: <path>." when not all of it was written.
void EndNewOutput(sNewOutput* output);

// Ends the run with "Cannot write <what>: <path>.", for an output that cannot be completed.
[[noreturn]] void FailNewOutput(const sNewOutput* output);

// Puts every ended output in place, keeping each earlier file aside; ends the run as
// EndNewOutput does when one cannot be put in place.
void PlaceNewOutputs();

// After a run with status 0: removes the earlier files that were moved aside.
void KeepNewOutputs();

// After a run with status 1: closes and removes every temporary file and every output put in
// place, and puts each earlier file back where it was.
void DiscardNewOutputs();
