// A copy of an S-record file with the signature words stored from a given address on.
//
// How the file is read, so that the copy programs exactly what the loader would program, plus
// the slot:
// - Tokens, not lines, are records: the loader reads whitespace-separated tokens (blank, tab,
//   line feed, carriage return, vertical tab, form feed), so one line may hold several records.
//   Every byte outside the records that change is copied as it is.
// - A token is read as a data record when its second character is 1, 2 or 3, whatever its
//   first. It holds data byte k at its address + k (32-bit, wrapping), for the k below its
//   byte count less its address and checksum bytes, and only for the bytes whose two
//   characters lie inside the first SRECORD_TOKEN_KEEP characters of the token: the loader's
//   own reading, lenient digits included.
// - A record that holds a slot byte must be strict: S or s, type digit, nothing but hex digits
//   after them, exactly as long as its byte count says, and a right checksum. It keeps its
//   length and letter case; its slot bytes and its checksum are rewritten.
// - A record's letter case is that of the first letter among its hex digits (the characters
//   from its byte count on); with no letter there, that of its S.
// - The line end of the file is the first one in it: CRLF when the first line feed follows a
//   carriage return, LF otherwise, and LF when there is none.
// - Records for slot bytes that no record holds are new lines: runs of consecutive slot bytes,
//   16 data bytes at most per record, ascending. Their type is the widest data record type
//   among the tokens that begin with S or s (S3 when there is none), widened where the last
//   slot address needs more address digits; their letter and case those of the first such
//   data record (S and upper case when there is none). They go before the line that holds
//   the first count record (S5, S6) or termination record (S7, S8, S9), so that a count record
//   after the data counts them too; or at the end of the file, after a line end where the last
//   line has none.
// - Data records are the tokens that begin with S1, S2 or S3 (S or s). Every count record is
//   rewritten with the number of data records before it in the copy, in its own letter and
//   case; an S5 whose number no longer fits 16 bits becomes an S6.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t MAX_SLOT_BYTES = 20;        // five words of four bytes
inline constexpr std::size_t MAX_NEW_RECORD_BYTES = 16;  // data bytes per added record
inline constexpr std::uint32_t MAX_S6_COUNT = 0xFFFFFF;  // a count record's widest number

enum PatchFate : std::uint8_t {
  PATCH_DONE,
  PATCH_RECORD_NOT_STRICT,  // a record that holds slot bytes does not parse strictly
  PATCH_COUNT_TOO_LARGE,    // the data records are too many for a count record
};

struct sPatchedSRecord {
  PatchFate fate;
  std::size_t line;  // line of the record that stopped the patch, from 1; 0 when done
  std::string text;  // the patched file, when fate is PATCH_DONE
};

// The file with the slotSize (at most MAX_SLOT_BYTES) bytes of slot stored from slotAddress
// on. The slot must not run past 0xFFFFFFFF.
sPatchedSRecord PatchSRecordText(std::string_view file, std::uint32_t slotAddress,
                                 const std::uint8_t* slot, std::size_t slotSize);
