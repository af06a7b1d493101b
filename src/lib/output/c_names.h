// The names of the C file: the record types and macros that it declares, and which names an
// array of it may have (the symbol of a single run, the name of each check of a checks file).
#pragma once

#include <cstddef>

// A record type of the C file and the macro that a firmware with its own type defines.
struct sRecordType {
  const char* name;
  const char* guard;
  unsigned words;
};

// The record of C Flash and D Flash, five words, and that of Optimized D Flash, two.
inline constexpr sRecordType WIDE_RECORD{"sMISR", "TOLVANE_HAVE_SMISR", 5};
inline constexpr sRecordType NARROW_RECORD{"sMISR_DFO", "TOLVANE_HAVE_SMISR_DFO", 2};

// The longest name of an array: every C compiler tells apart names of 63 characters.
inline constexpr std::size_t MAX_ARRAY_NAME_LENGTH = 63;

enum eArrayName {
  ARRAY_NAME_OK,
  ARRAY_NAME_NOT_IDENTIFIER,  // not a letter or underscore, then letters, digits and
                              // underscores, or longer than MAX_ARRAY_NAME_LENGTH
  ARRAY_NAME_KEYWORD,         // a keyword of C89 to C23 or of C++ to C++23
  ARRAY_NAME_RESERVED,        // reserved by C or C++ (an underscore and a capital, a double
                              // underscore, main), a type or macro of <stdint.h> or
                              // <stddef.h>, or a name that the C file declares (its record
                              // types, every macro beginning with TOLVANE_)
};

// What kind of name text is, for an array of the C file.
eArrayName ClassifyArrayName(const char* text);

// Whether text can name an array of the C file: ClassifyArrayName gives ARRAY_NAME_OK.
bool IsArrayName(const char* text);
