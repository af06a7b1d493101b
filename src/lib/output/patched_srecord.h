// A copy of an S-record file with the signature words stored from a given address on.
//
// How the file is read, so that the copy programs exactly what the loader would program, plus
// the slot:
// - A UTF-8 byte-order mark at the very start of the file is no part of any token, as the
//   loader skips it; the copy keeps it, and the file's first line starts after it.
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
// - Lines end in a line feed, a carriage return and a line feed, or a carriage return alone.
//   The line end of the file is its first one (LF when there is none).
// - Records for slot bytes that no record holds are new lines: runs of consecutive slot bytes,
//   16 data bytes at most per record, ascending. Their type is the widest data record type
//   among the tokens that begin with S or s (S3 when there is none), widened where the last
//   slot address needs more address digits; their letter and case those of the first such
//   data record (S and upper case when there is none).
// - Where they go. When the data records that hold bytes are in ascending address order (each
//   one starts at or above the end of the one before it), each run goes after the last data
//   record below its first address, before the token that follows that record (on a line of
//   its own when the token begins a line), or, when no data record lies below it, before the
//   first data record; so the copy is in ascending order too. Otherwise they all go before the
//   line that holds the first count record (S5, S6) or termination record (S7, S8, S9), so that
//   a count record after the data counts them too, but never before the end of the first S0
//   record. (An S0 before the data precedes the places of an ordered file anyway; one after
//   them does not move the new records out of order.) Where the place is the end of the file,
//   they follow a line end, added where the last line has none.
// - Data records are the tokens that begin with S1, S2 or S3 (S or s). Every count record is
//   rewritten with the number of data records before it in the copy, in its own letter and
//   case; an S5 whose number no longer fits 16 bits becomes an S6.
//
// The file is read once, in chunks of any size (ScanPatchText), while the signatures are not yet
// known; the plan (PlanPatch) then says, given the slot bytes, which few pieces of the file the
// copy replaces or adds, so that the copy itself is the file's text written in large pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t MAX_SLOT_BYTES = 20;        // five words of four bytes
inline constexpr std::size_t MAX_NEW_RECORD_BYTES = 16;  // data bytes per added record
inline constexpr std::uint32_t MAX_S6_COUNT = 0xFFFFFF;  // a count record's widest number

// What the file gives at the slot: each byte as the loader leaves it (a 0xFF never replaces an
// earlier byte, any other byte replaces it), and whether any record gives it at all.
struct sSlotContent {
  std::uint8_t byte[MAX_SLOT_BYTES];
  bool given[MAX_SLOT_BYTES];
};

// Whether storing the size bytes of words at the slot would overwrite data of the file. Erased
// flash reads 0xFF, so a byte that no record gives is 0xFF. The slot is free when every one of
// its bytes is 0xFF or zero (the placeholder of a two-stage link), or when the slot already
// holds exactly these words (the file was patched before); a slot that holds any other byte is
// not, even where some of its bytes are placeholders or match the words.
bool SlotOverwritesData(const sSlotContent& found, const std::uint8_t* words, std::size_t size);

enum PatchFate : std::uint8_t {
  PATCH_DONE,
  PATCH_RECORD_NOT_STRICT,  // a record that holds slot bytes does not parse strictly
  PATCH_COUNT_TOO_LARGE,    // the data records are too many for a count record
};

// Where a token lies in the file, and what comes before it on its line.
struct sTokenPlace {
  bool seen;
  std::uint64_t position;       // of its first character
  std::uint64_t lineStart;      // of its line
  std::uint64_t afterPrevious;  // just past the token before it, 0 when there is none
};

// A data record of the file that matters for the copy.
struct sScannedRecord {
  std::uint64_t position;  // of its first character
  std::uint64_t end;       // just past its last character
  std::size_t line;        // from 1
  std::uint32_t address;
  std::uint32_t held;  // data bytes that the loader reads from it
  std::string text;    // the token, for the records that hold slot bytes; else empty
  sTokenPlace next;    // the token after it
};

struct sScannedCount {
  std::uint64_t position;
  std::size_t length;
  std::size_t line;
  std::uint64_t dataBefore;  // data records before it in the file
  std::string text;
};

inline constexpr int NEXT_NONE = -1;
inline constexpr int NEXT_BELOW = -2;
inline constexpr int NEXT_S0 = -3;

// What the reading of the file keeps: nothing per record but for the few records at the slot.
struct sPatchScan {
  std::uint32_t slotAddress;
  std::size_t slotSize;

  // the UTF-8 byte-order mark at the start of the file
  bool markPending;         // the first bytes are not yet known to be one or not
  std::size_t markSeen;     // bytes of it held back so far
  std::uint64_t textStart;  // of the first character after it, 0 without one

  // the token being read, when it runs across chunks
  bool inToken;
  std::uint64_t tokenStart, tokenLineStart, tokenAfterPrevious;
  std::size_t tokenLine;
  std::uint64_t tokenLength;
  std::string carry;  // its first characters, at most SRECORD_TOKEN_KEEP

  std::uint64_t position;   // of the next character to read
  std::size_t line;         // of that character, from 1
  std::uint64_t lineStart;  // of that line
  bool pendingCr;           // the last character read was a carriage return
  std::uint64_t lastTokenEnd;
  char lastChar;  // the last character of the file, 0 while it is empty

  std::string lineEnd;  // the first line end, empty while none was read

  // the records and their order
  bool ordered;
  std::uint64_t orderedEnd;   // end address of the last data record
  std::uint64_t dataRecords;  // tokens that begin with S1, S2 or S3 (S or s)
  char widestType;            // '1' to '3', 0 while no data record was seen
  char newLetter;             // S or s, as the first data record has it
  bool newLowerCase;
  sTokenPlace firstData;  // the first data record that holds bytes
  bool haveBelow;
  sScannedRecord below;                 // the last data record wholly below the slot address
  std::vector<sScannedRecord> near;     // data records that start inside the slot
  std::vector<sScannedRecord> holders;  // data records that hold slot bytes, strict ones
  int wantsNext;  // whose next token is still to come: NEXT_NONE, NEXT_BELOW, NEXT_S0 or a near
                  // index
  std::vector<sScannedCount> counts;
  bool haveFirstEnd;
  std::uint64_t firstEndLineStart;  // line start of the first count or termination record
  bool haveS0;
  sScannedRecord s0;  // the first S0 record (only its place and next token)

  PatchFate fate;
  std::size_t failedLine;
};

// Starts reading a file for a slot of slotSize (at most MAX_SLOT_BYTES) bytes from slotAddress
// on, which must not run past 0xFFFFFFFF.
void StartPatchScan(sPatchScan* scan, std::uint32_t slotAddress, std::size_t slotSize);
// Reads the next size characters of the file.
void ScanPatchText(sPatchScan* scan, const char* data, std::size_t size);
// Reads the end of the file.
void FinishPatchScan(sPatchScan* scan);

// One change of the copy: length characters of the file from position on are replaced by
// text (length 0: text is inserted there).
struct sPatchEdit {
  std::uint64_t position;
  std::uint64_t length;
  std::string text;
};

struct sPatchPlan {
  PatchFate fate;
  std::size_t line;               // line of the record that stopped the patch, from 1; else 0
  std::vector<sPatchEdit> edits;  // in file order, inserts before replacements at one place
  std::uint64_t size;             // of the copy
  sSlotContent found;             // what the file gives at the slot, when fate is PATCH_DONE
};

// The changes that store the slot bytes (slotSize of them, as the scan was started with).
sPatchPlan PlanPatch(const sPatchScan& scan, const std::uint8_t* slot);

// The copy of file that plan describes.
std::string ApplyPatchPlan(std::string_view file, const sPatchPlan& plan);

struct sPatchedSRecord {
  PatchFate fate;
  std::size_t line;    // line of the record that stopped the patch, from 1; 0 when done
  std::string text;    // the patched file, when fate is PATCH_DONE
  sSlotContent found;  // what the file gives at the slot, when fate is PATCH_DONE
};

// The file with the slotSize (at most MAX_SLOT_BYTES) bytes of slot stored from slotAddress
// on, read in one piece. The slot must not run past 0xFFFFFFFF.
sPatchedSRecord PatchSRecordText(std::string_view file, std::uint32_t slotAddress,
                                 const std::uint8_t* slot, std::size_t slotSize);
