// The checks file: one check a line, a name and that check's options as on the command line.
//
//   # comment lines and blank lines are skipped
//   cflash_b0 -t cf -m 0x570 -i 1 -bi 0 -ba 0 -ea hs -as 0 -lo ff -mi 3 -hi fff
//   dflash    -t dfo -m 0x220 -ba 0x800000 -ea 327 -as 1 -lo 3f --insert-address 0x803F00
//
// Words are separated by blanks and tabs; a value is the word after its option's name, as on
// the command line, and each option is given at most once on a line. The name of a check is a
// C identifier, unique in the file, and is the symbol of the check's array in the C file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lib/base/error.h"
#include "lib/output/c_names.h"  // IsArrayName, for the names of checks
#include "lib/settings/option_table.h"

// A checks file holds a few lines; a larger file is refused rather than read on and on.
inline constexpr std::size_t MAX_CHECKS_FILE_SIZE = 1 << 20;

// One line of a checks file, as read: its name and the texts of its options (pointers into the
// words of the file's sChecksFile, null for an absent option).
struct sCheckLine {
  std::size_t line;  // from 1
  const char* name;
  OptionTexts texts;  // the check options only
};

struct sChecksFile {
  std::string path;                      // as given
  std::vector<std::vector<char>> words;  // every word of the file, each with its terminator
  std::vector<sCheckLine> checks;        // in file order
};

// Splits text, the content of a checks file, into checks; a UTF-8 byte-order mark at its start
// is skipped, and a UTF-16 or UTF-32 one is refused (at line 1). Returns true when every line is
// well formed; otherwise false with *line the line at fault (0 for the file as a whole) and
// *message what is wrong. The values are not validated here; a run validates them strictly.
bool ParseChecksText(const std::string& text, sChecksFile* file, std::size_t* line,
                     std::string* message);

// Reads the checks file at path into file; refuses one that cannot be read, with the path in
// the message, or that is not well formed, with "PATH:LINE: " (or "PATH: " for the file as a
// whole) before the message.
Status ReadChecksFile(const char* path, sChecksFile* file);
