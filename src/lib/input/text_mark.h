// The byte-order mark that a text file may start with (Notepad's "UTF-8 with BOM", PowerShell's
// UTF8 and Unicode encodings). Only the bytes at the very start of the file are a mark; the
// same bytes anywhere else are ordinary content.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/base/error.h"

enum TextMark : std::uint8_t {
  MARK_NONE,
  MARK_UTF8,   // EF BB BF: the text after it is read
  MARK_UTF16,  // FF FE (little-endian) or FE FF (big-endian): not a text the tool can read
  MARK_UTF32,  // FF FE 00 00 (little-endian) or 00 00 FE FF (big-endian): neither
};

inline constexpr std::size_t UTF8_MARK_SIZE = 3;
inline constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";

// The mark of a text whose first bytes are the size bytes from start: at least the first four
// of the file, or all of it.
TextMark TextMarkAt(const char* start, std::size_t size);

// The encoding of a mark that is refused: "UTF-16" or "UTF-32"; null for the others.
const char* RefusedEncoding(TextMark mark);

// The bytes of a UTF-8 mark at the start of an input file of the kind named ("s-record file",
// "Intel HEX file"), whose first bytes are the size bytes from start (as TextMarkAt): 3 or 0.
// A UTF-16 or UTF-32 file is refused with a message that says so.
Result<std::size_t> SkipInputMark(const char* start, std::size_t size, const char* kind,
                                  const char* path);
