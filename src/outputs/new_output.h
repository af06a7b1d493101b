// The new output files of a run (all but -o). Each is written to a temporary file beside it
// and put in place only once every one of them has been written completely; a run that ends
// with status 1 removes what it wrote, so that no file claims a success that did not happen.
#pragma once

#include <cstdio>
#include <string>

inline constexpr std::size_t MAX_NEW_OUTPUTS = 8;

struct sNewOutput {
  const char* path;       // as given on the command line
  const char* what;       // how the messages name it
  std::FILE* file;        // open while it is being written, else null
  std::string writePath;  // the file actually written: a temporary sibling, or path itself
  std::string placePath;  // where the temporary file goes; empty when path is written directly
  bool placed;            // writePath has been renamed onto placePath
};

// Opens the file for a new output, as text or binary; ends the run with "Cannot open file for
// writing <what>: <path>." when it cannot be created. A path that names something other than
// a regular file (a device, a pipe) is written directly, without a temporary file.
sNewOutput* BeginNewOutput(const char* path, const char* what, bool binary);

// Closes it; ends the run with "Cannot write <what>: <path>." when not all of it was written.
void EndNewOutput(sNewOutput* output);

// Puts every ended output in place; ends the run as EndNewOutput does when one cannot be.
void PlaceNewOutputs();

// Closes and removes every temporary file and every output put in place; ExitProgram calls it
// when a run ends with status 1.
void DiscardNewOutputs();
