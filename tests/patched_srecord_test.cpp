// The patch writer: known patches as table rows, refusals, and its properties over random files.
#include "lib/output/patched_srecord.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/sequences.h"
#include "support/patch_check.h"
#include "support/process.h"
#include "support/test_check.h"

namespace {

using patch_check::Bytes;
using patch_check::Join;
using patch_check::Part;

using patch_check::Rec;

// Most rows use this for placeholder data, such as Fill(16, 0) for a 16-byte record of zeros. A
// size of 0 would give an empty vector, which makes a record without data.
Bytes Fill(std::size_t size, std::uint8_t value) {
  return Bytes(size, value);
}

// Five report words, most significant byte first: letters in them show the case.
const Bytes SLOT = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x00,
                    0xFF, 0xFF, 0x80, 0x90, 0xA0, 0xB0, 0x12, 0xAB, 0xCD, 0xEF};
// The first two report words, 11 22 33 44 AA BB CC DD. Part takes the range from its second
// argument up to, but not including, its third, so Part(SLOT8, 4, 8) is AA BB CC DD. SLOT must
// stay defined above this line: both are built at run time, in the order in which they stand here.
const Bytes SLOT8 = Part(SLOT, 0, 8);

// 06 counts the two address bytes, the three data bytes and the checksum. The sum 06 + 00 + 00 +
// 48 + 44 + 52 is E4, and its ones' complement is the final 1B. The line end is part of the
// constant, so rows that need another one strip it or spell the record out.
const std::string HEADER = "S00600004844521B\n";
// The S9 record closes a file of S1 records. It is a place mark for the writer: in most rows the
// new records have to go in before it.
const std::string END_S9 = Rec("S9", 0, {}) + "\n";
const std::string BLANK_LINES(20, '\n');  // so that a header after them lies at 20
const std::string MARK = "\xEF\xBB\xBF";  // UTF-8 byte-order mark

// One input file and the complete text that the patch must give. Comparing the whole text also
// shows that blanks, line ends, the header and records beside the slot are left alone, which a
// check of the slot bytes would not show.
struct sPatchRow {
  std::string name;
  std::string file;
  // The first address of the slot; the length is that of the slot field. Addresses are 32 bits
  // wide and a record may wrap: one of 8 bytes at 0xFFFFFFFC holds 0xFFFFFFFC to 0xFFFFFFFF and
  // then 0 to 3. With 8 slot bytes at 0, the first four therefore go into its data bytes 4 to 7,
  // and the other four need a new record at 4.
  std::uint32_t slotAddress;
  Bytes slot;
  std::string expected;
};

// Each row is patched by PatchSRecordText in one call and judged twice: against the text written
// out in the row, and by PatchProblem, which works from the input and the copy alone. A mistake in
// a row's expected text thus has a second check against it.
TEST(PatchedSRecord, KnownPatches) {
  const Bytes zeros = Fill(16, 0);
  // Slot bytes that a record holds are written into that record, and each run of bytes that no
  // record holds becomes a new one. In the row with the gap, 20 bytes start at 0x1002 and the
  // records hold 0x1000 to 0x1003 and 0x1008 to 0x100B. Slot bytes 0 and 1 go into the first
  // record, 2 to 5 into a new one at 0x1004, 6 to 9 into the second record, and 10 to 19 into a
  // new one at 0x100C.
  const std::vector<sPatchRow> rows = {
      {"inside one record", HEADER + Rec("S1", 0x1000, zeros) + "\n" + END_S9, 0x1004, SLOT8,
       HEADER + Rec("S1", 0x1000, Join(Join(Fill(4, 0), SLOT8), Fill(4, 0))) + "\n" + END_S9},
      {"across two records",
       HEADER + Rec("S1", 0x1000, zeros) + "\n" + Rec("S1", 0x1010, zeros) + "\n" + END_S9, 0x100C,
       SLOT8,
       HEADER + Rec("S1", 0x1000, Join(Fill(12, 0), Part(SLOT8, 0, 4))) + "\n" +
           Rec("S1", 0x1010, Join(Part(SLOT8, 4, 8), Fill(12, 0))) + "\n" + END_S9},
      {"partly outside any record: the rest as a new record before the termination record",
       HEADER + Rec("S1", 0x1000, zeros) + "\n" + END_S9, 0x100C, SLOT,
       HEADER + Rec("S1", 0x1000, Join(Fill(12, 0), Part(SLOT, 0, 4))) + "\n" +
           Rec("S1", 0x1010, Part(SLOT, 4, 20)) + "\n" + END_S9},
      {"a gap between two records and past the second: each new record in address order",
       Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S1", 0x1008, Fill(4, 0)) + "\n" + END_S9, 0x1002,
       SLOT,
       Rec("S1", 0x1000, Join(Fill(2, 0), Part(SLOT, 0, 2))) + "\n" +
           Rec("S1", 0x1004, Part(SLOT, 2, 6)) + "\n" + Rec("S1", 0x1008, Part(SLOT, 6, 10)) +
           "\n" + Rec("S1", 0x100C, Part(SLOT, 10, 20)) + "\n" + END_S9},
      {"records out of order: the new ones before the termination record",
       Rec("S1", 0x1008, Fill(4, 0)) + "\n" + Rec("S1", 0x1000, Fill(4, 0)) + "\n" + END_S9, 0x1002,
       SLOT,
       Rec("S1", 0x1008, Part(SLOT, 6, 10)) + "\n" +
           Rec("S1", 0x1000, Join(Fill(2, 0), Part(SLOT, 0, 2))) + "\n" +
           Rec("S1", 0x1004, Part(SLOT, 2, 6)) + "\n" + Rec("S1", 0x100C, Part(SLOT, 10, 20)) +
           "\n" + END_S9},
      {"records that overlap are out of order",
       Rec("S1", 0x1000, Fill(8, 0)) + "\n" + Rec("S1", 0x1004, Fill(12, 0)) + "\n" +
           Rec("S1", 0x2000, Fill(4, 0)) + "\n" + END_S9,
       0x100C, SLOT8,
       Rec("S1", 0x1000, Fill(8, 0)) + "\n" +
           Rec("S1", 0x1004, Join(Fill(8, 0), Part(SLOT8, 0, 4))) + "\n" +
           Rec("S1", 0x2000, Fill(4, 0)) + "\n" + Rec("S1", 0x1010, Part(SLOT8, 4, 8)) + "\n" +
           END_S9},
      {"below every record: before the first, after the header",
       HEADER + Rec("S1", 0x2000, Fill(4, 0)) + "\n" + END_S9, 0x1000, SLOT8,
       HEADER + Rec("S1", 0x1000, SLOT8) + "\n" + Rec("S1", 0x2000, Fill(4, 0)) + "\n" + END_S9},
      {"between two records that touch the slot",
       HEADER + Rec("S1", 0x0FF8, Fill(8, 0)) + "\n" + Rec("S1", 0x1008, Fill(8, 0)) + "\n" +
           END_S9,
       0x1000, SLOT8,
       HEADER + Rec("S1", 0x0FF8, Fill(8, 0)) + "\n" + Rec("S1", 0x1000, SLOT8) + "\n" +
           Rec("S1", 0x1008, Fill(8, 0)) + "\n" + END_S9},
      {"wholly new in a file without data records: S3, 16 bytes a record, at the end", HEADER,
       0x1000, SLOT,
       HEADER + Rec("S3", 0x1000, Part(SLOT, 0, 16)) + "\n" +
           Rec("S3", 0x1010, Part(SLOT, 16, 20)) + "\n"},
      {"an empty file", "", 0xFFFFFFEC, SLOT,
       Rec("S3", 0xFFFFFFEC, Part(SLOT, 0, 16)) + "\n" + Rec("S3", 0xFFFFFFFC, Part(SLOT, 16, 20)) +
           "\n"},
      {"the widest type of the file",
       Rec("S2", 0x20000, Fill(2, 1)) + "\n" + Rec("S1", 0x10, Fill(2, 1)) + "\n" + END_S9, 0x100,
       SLOT8,
       Rec("S2", 0x20000, Fill(2, 1)) + "\n" + Rec("S1", 0x10, Fill(2, 1)) + "\n" +
           Rec("S2", 0x100, SLOT8) + "\n" + END_S9},
      {"wider than the file where the last slot address needs it",
       Rec("S1", 0x10, Fill(2, 1)) + "\n" + END_S9, 0xFFFC, SLOT8,
       Rec("S1", 0x10, Fill(2, 1)) + "\n" + Rec("S2", 0xFFFC, SLOT8) + "\n" + END_S9},
      {"S3 above 24 bits", Rec("S2", 0x10, Fill(2, 1)) + "\n" + Rec("S8", 0, {}) + "\n", 0xFFFFFC,
       SLOT8,
       Rec("S2", 0x10, Fill(2, 1)) + "\n" + Rec("S3", 0xFFFFFC, SLOT8) + "\n" + Rec("S8", 0, {}) +
           "\n"},
      // The type of the new records follows the last slot address.
      {"the last slot byte at 0xFFFF", Rec("S1", 0x10, Fill(2, 1)) + "\n", 0xFFF8, SLOT8,
       Rec("S1", 0x10, Fill(2, 1)) + "\n" + Rec("S1", 0xFFF8, SLOT8) + "\n"},
      {"the last slot byte at 0x10000", Rec("S1", 0x10, Fill(2, 1)) + "\n", 0xFFF9, SLOT8,
       Rec("S1", 0x10, Fill(2, 1)) + "\n" + Rec("S2", 0xFFF9, SLOT8) + "\n"},
      {"the last slot byte at 0xFFFFFF", Rec("S1", 0x10, Fill(2, 1)) + "\n", 0xFFFFF8, SLOT8,
       Rec("S1", 0x10, Fill(2, 1)) + "\n" + Rec("S2", 0xFFFFF8, SLOT8) + "\n"},
      {"the last slot byte at 0x1000000", Rec("S1", 0x10, Fill(2, 1)) + "\n", 0xFFFFF9, SLOT8,
       Rec("S1", 0x10, Fill(2, 1)) + "\n" + Rec("S3", 0xFFFFF9, SLOT8) + "\n"},
      {"an S5 count record counts the new records",
       HEADER + Rec("S1", 0x1000, zeros) + "\n" + Rec("S1", 0x2000, zeros) + "\n" +
           Rec("S5", 2, {}) + "\n" + END_S9,
       0x1008, SLOT,
       HEADER + Rec("S1", 0x1000, Join(Fill(8, 0), Part(SLOT, 0, 8))) + "\n" +
           Rec("S1", 0x1010, Part(SLOT, 8, 20)) + "\n" + Rec("S1", 0x2000, zeros) + "\n" +
           Rec("S5", 3, {}) + "\n" + END_S9},
      {"an S6 count record, and a wrong count made right",
       Rec("S2", 0x1000, zeros) + "\n" + Rec("S6", 7, {}) + "\n" + Rec("S8", 0, {}) + "\n", 0x2000,
       SLOT,
       Rec("S2", 0x1000, zeros) + "\n" + Rec("S2", 0x2000, Part(SLOT, 0, 16)) + "\n" +
           Rec("S2", 0x2010, Part(SLOT, 16, 20)) + "\n" + Rec("S6", 3, {}) + "\n" +
           Rec("S8", 0, {}) + "\n"},
      {"a count record counts the data records before it: a new one before it",
       Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S5", 1, {}) + "\n" +
           Rec("S1", 0x2000, Fill(4, 0)) + "\n",
       0x1800, SLOT8,
       Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S1", 0x1800, SLOT8) + "\n" + Rec("S5", 2, {}) +
           "\n" + Rec("S1", 0x2000, Fill(4, 0)) + "\n"},
      {"a count record counts the data records before it: a new one after it",
       Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S5", 1, {}) + "\n" +
           Rec("S1", 0x2000, Fill(4, 0)) + "\n",
       0x3000, SLOT8,
       Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S5", 1, {}) + "\n" +
           Rec("S1", 0x2000, Fill(4, 0)) + "\n" + Rec("S1", 0x3000, SLOT8) + "\n"},
      {"CRLF line ends, the new record too",
       HEADER.substr(0, HEADER.size() - 1) + "\r\n" + Rec("S1", 0x1000, zeros) + "\r\n" +
           Rec("S9", 0, {}) + "\r\n",
       0x100C, SLOT8,
       HEADER.substr(0, HEADER.size() - 1) + "\r\n" +
           Rec("S1", 0x1000, Join(Fill(12, 0), Part(SLOT8, 0, 4))) + "\r\n" +
           Rec("S1", 0x1010, Part(SLOT8, 4, 8)) + "\r\n" + Rec("S9", 0, {}) + "\r\n"},
      {"the first line end decides", Rec("S1", 0x1000, zeros) + "\n" + Rec("S9", 0, {}) + "\r\n",
       0x2000, SLOT8,
       Rec("S1", 0x1000, zeros) + "\n" + Rec("S1", 0x2000, SLOT8) + "\n" + Rec("S9", 0, {}) +
           "\r\n"},
      {"a lower-case file: patched and new records in lower case",
       Rec("s1", 0x1000, Fill(16, 0xAB), true) + "\n" + Rec("s9", 0, {}, true) + "\n", 0x100C,
       SLOT8,
       Rec("s1", 0x1000, Join(Fill(12, 0xAB), Part(SLOT8, 0, 4)), true) + "\n" +
           Rec("s1", 0x1010, Part(SLOT8, 4, 8), true) + "\n" + Rec("s9", 0, {}, true) + "\n"},
      {"each record keeps its own case",
       Rec("S1", 0x1000, Fill(4, 0xAB)) + "\n" + Rec("S1", 0x1004, Fill(4, 0xAB), true) + "\n",
       0x1000, SLOT8,
       Rec("S1", 0x1000, Part(SLOT8, 0, 4)) + "\n" + Rec("S1", 0x1004, Part(SLOT8, 4, 8), true) +
           "\n"},
      {"no termination record: new records at the end", Rec("S1", 0x1000, zeros) + "\n", 0x3000,
       SLOT8, Rec("S1", 0x1000, zeros) + "\n" + Rec("S1", 0x3000, SLOT8) + "\n"},
      {"no final line end: one is added before the new records", Rec("S1", 0x1000, zeros), 0x3000,
       SLOT8, Rec("S1", 0x1000, zeros) + "\n" + Rec("S1", 0x3000, SLOT8) + "\n"},
      {"no final line end after a carriage return of a CRLF file",
       Rec("S1", 0x1000, zeros) + "\r\n" + Rec("S1", 0x1010, zeros) + "\r", 0x3000, SLOT8,
       Rec("S1", 0x1000, zeros) + "\r\n" + Rec("S1", 0x1010, zeros) + "\r\n" +
           Rec("S1", 0x3000, SLOT8) + "\r\n"},
      {"no final line end, slot held: nothing is added", Rec("S1", 0x1000, zeros), 0x1000, SLOT8,
       Rec("S1", 0x1000, Join(SLOT8, Fill(8, 0)))},
      {"several records on one line, blanks and tabs kept",
       Rec("S1", 0x1000, Fill(4, 0)) + " \t" + Rec("S1", 0x1004, Fill(4, 0)) + "  \n" + END_S9,
       0x1002, SLOT8,
       Rec("S1", 0x1000, Join(Fill(2, 0), Part(SLOT8, 0, 2))) + " \t" +
           Rec("S1", 0x1004, Part(SLOT8, 2, 6)) + "  \n" + Rec("S1", 0x1008, Part(SLOT8, 6, 8)) +
           "\n" + END_S9},
      {"vertical tabs and form feeds separate records too",
       Rec("S1", 0x1000, Fill(4, 0)) + "\v" + Rec("S1", 0x1004, Fill(4, 0)) + "\f\n", 0x1000, SLOT8,
       Rec("S1", 0x1000, Part(SLOT8, 0, 4)) + "\v" + Rec("S1", 0x1004, Part(SLOT8, 4, 8)) + "\f\n"},
      {"a termination record after a data record on its line: new records just before it",
       Rec("S1", 0x1000, Fill(4, 0)) + " " + Rec("S9", 0, {}) + "\n", 0x1000, SLOT8,
       Rec("S1", 0x1000, Part(SLOT8, 0, 4)) + " " + Rec("S1", 0x1004, Part(SLOT8, 4, 8)) + "\n" +
           Rec("S9", 0, {}) + "\n"},
      {"out of order, a termination record after a data record on its line: before that line",
       Rec("S1", 0x2000, Fill(4, 0)) + "\n" + Rec("S1", 0x1000, Fill(4, 0)) + " " +
           Rec("S9", 0, {}) + "\n",
       0x1000, SLOT8,
       Rec("S1", 0x2000, Fill(4, 0)) + "\n" + Rec("S1", 0x1004, Part(SLOT8, 4, 8)) + "\n" +
           Rec("S1", 0x1000, Part(SLOT8, 0, 4)) + " " + Rec("S9", 0, {}) + "\n"},
      {"before the first of two termination records",
       Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S7", 0, {}) + "\n" + Rec("S9", 0, {}) + "\n",
       0x2000, SLOT8,
       Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S1", 0x2000, SLOT8) + "\n" + Rec("S7", 0, {}) +
           "\n" + Rec("S9", 0, {}) + "\n"},
      {"a byte held by two records: both get it",
       Rec("S1", 0x1000, Fill(8, 0)) + "\n" + Rec("S1", 0x1004, Fill(8, 1)) + "\n", 0x1000, SLOT8,
       Rec("S1", 0x1000, SLOT8) + "\n" + Rec("S1", 0x1004, Join(Part(SLOT8, 4, 8), Fill(4, 1))) +
           "\n"},
      {"a record that already holds the slot bytes is left as it is",
       Rec("S1", 0x1000, SLOT8) + "\n", 0x1000, SLOT8, Rec("S1", 0x1000, SLOT8) + "\n"},
      {"a record whose addresses wrap past 0xFFFFFFFF holds the slot at 0",
       Rec("S3", 0xFFFFFFFC, Fill(8, 0)) + "\n", 0, SLOT8,
       Rec("S3", 4, Part(SLOT8, 4, 8)) + "\n" +
           Rec("S3", 0xFFFFFFFC, Join(Fill(4, 0), Part(SLOT8, 0, 4))) + "\n"},
      {"records that the loader skips or that hold no slot byte are copied as they are",
       "junk S1 X1 S113 S10310000 S1031000EC S10210000000 S1042000G0 " +
           Rec("S1", 0x0FFC, Fill(4, 0)) + "\n",
       0x1000, SLOT8,
       "junk S1 X1 S113 S10310000 S1031000EC S10210000000 S1042000G0 " +
           Rec("S1", 0x0FFC, Fill(4, 0)) + "\n" + Rec("S1", 0x1000, SLOT8) + "\n"},
      {"a record shorter than its byte count holds only the bytes inside it",
       "S1131000" + std::string(8, '0') + "\n", 0x1004, Part(SLOT8, 0, 4),
       "S1131000" + std::string(8, '0') + "\n" + Rec("S1", 0x1004, Part(SLOT8, 0, 4)) + "\n"},
      {"a malformed record that ends right before the slot is copied as it is",
       "S1071000000000000\n", 0x1004, Part(SLOT8, 0, 4),
       "S1071000000000000\n" + Rec("S1", 0x1004, Part(SLOT8, 0, 4)) + "\n"},
      {"a malformed record that starts right after the slot is copied as it is",
       "S1071004000000000\n", 0x1000, Part(SLOT8, 0, 4),
       Rec("S1", 0x1000, Part(SLOT8, 0, 4)) + "\nS1071004000000000\n"},
      {"no final line end in a CRLF file",
       Rec("S1", 0x1000, zeros) + "\r\n" + Rec("S1", 0x1010, zeros), 0x3000, SLOT8,
       Rec("S1", 0x1000, zeros) + "\r\n" + Rec("S1", 0x1010, zeros) + "\r\n" +
           Rec("S1", 0x3000, SLOT8) + "\r\n"},
      {"CR-only line ends, the new record too",
       "S00600004844521B\r" + Rec("S1", 0x1000, zeros) + "\r" + Rec("S9", 0, {}) + "\r", 0x100C,
       SLOT8,
       "S00600004844521B\r" + Rec("S1", 0x1000, Join(Fill(12, 0), Part(SLOT8, 0, 4))) + "\r" +
           Rec("S1", 0x1010, Part(SLOT8, 4, 8)) + "\r" + Rec("S9", 0, {}) + "\r"},
      {"CR-only line ends and no data record: after the header",
       "S00600004844521B\r" + Rec("S9", 0, {}) + "\r", 0x1000, SLOT8,
       "S00600004844521B\r" + Rec("S3", 0x1000, SLOT8) + "\r" + Rec("S9", 0, {}) + "\r"},
      {"CR-only line ends, no final line end: a CR before the new records",
       "S00600004844521B\r" + Rec("S1", 0x1000, zeros), 0x3000, SLOT8,
       "S00600004844521B\r" + Rec("S1", 0x1000, zeros) + "\r" + Rec("S1", 0x3000, SLOT8) + "\r"},
      {"the first line end a carriage return alone, before a blank",
       "S00600004844521B\r \n" + Rec("S1", 0x1000, zeros), 0x3000, SLOT8,
       "S00600004844521B\r \n" + Rec("S1", 0x1000, zeros) + "\r" + Rec("S1", 0x3000, SLOT8) + "\r"},
      {"CR-only line ends, an empty line first", "S00600004844521B\r\r" + Rec("S1", 0x1000, zeros),
       0x3000, SLOT8,
       "S00600004844521B\r\r" + Rec("S1", 0x1000, zeros) + "\r" + Rec("S1", 0x3000, SLOT8) + "\r"},
      {"CR-only line ends, the file ends in one", Rec("S1", 0x1000, zeros) + "\r", 0x3000, SLOT8,
       Rec("S1", 0x1000, zeros) + "\r" + Rec("S1", 0x3000, SLOT8) + "\r"},
      {"a termination record before the header: never before the header",
       Rec("S9", 0, {}) + "\n" + HEADER, 0x1000, SLOT8,
       Rec("S9", 0, {}) + "\n" + HEADER + Rec("S3", 0x1000, SLOT8) + "\n"},
      {"no data record, a termination record before the header: after the header, before what "
       "follows it",
       Rec("S9", 0, {}) + "\n" + HEADER + Rec("S5", 0, {}) + "\n", 0x1000, SLOT8,
       Rec("S9", 0, {}) + "\n" + HEADER + Rec("S3", 0x1000, SLOT8) + "\n" + Rec("S5", 1, {}) +
           "\n"},
      {"CR-only line ends, out of order: before the line of the termination record",
       Rec("S1", 0x2000, Fill(4, 0)) + "\r" + Rec("S1", 0x1000, Fill(4, 0)) + "\r" +
           Rec("S9", 0, {}) + "\r",
       0x3000, SLOT8,
       Rec("S1", 0x2000, Fill(4, 0)) + "\r" + Rec("S1", 0x1000, Fill(4, 0)) + "\r" +
           Rec("S1", 0x3000, SLOT8) + "\r" + Rec("S9", 0, {}) + "\r"},
      {"below every record, the header on the line of the first: just before that record",
       BLANK_LINES + "S00600004844521B " + Rec("S1", 0x2000, Fill(4, 0)) + "\n" + END_S9, 0x1000,
       SLOT8,
       BLANK_LINES + "S00600004844521B " + Rec("S1", 0x1000, SLOT8) + "\n" +
           Rec("S1", 0x2000, Fill(4, 0)) + "\n" + END_S9},
      {"in order, with the header after the data: the order wins",
       Rec("S1", 0x1010, zeros) + "\n" + HEADER + END_S9, 0x100C, SLOT,
       Rec("S1", 0x100C, Part(SLOT, 0, 4)) + "\n" + Rec("S1", 0x1010, Part(SLOT, 4, 20)) + "\n" +
           HEADER + END_S9},
      {"a bare S9 is a termination record", Rec("S1", 0x1000, Fill(4, 0)) + "\nS9\n", 0x2000, SLOT8,
       Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S1", 0x2000, SLOT8) + "\nS9\n"},
      {"a file that begins with an empty CRLF line", "\r\n" + Rec("S1", 0x1000, Fill(4, 0)) + "\n",
       0x2000, SLOT8,
       "\r\n" + Rec("S1", 0x1000, Fill(4, 0)) + "\n" + Rec("S1", 0x2000, SLOT8) + "\r\n"},
      // The case of a record is that of its first hex letter, else that of its S.
      {"lower-case digits whose only letters are f",
       "S1071000ffff005199\n",
       0x1002,
       {0xAB, 0xCD},
       "S1071000ffffabcd72\n"},
      {"lower-case digits whose only letters are a",
       "S10510000040aa\n",
       0x1000,
       {0x0C},
       Rec("S1", 0x1000, {0x0C, 0x40}, true) + "\n"},
      {"upper-case digits whose only letters are A, after an s",
       "s10510000040AA\n",
       0x1000,
       {0x0C},
       Rec("s1", 0x1000, {0x0C, 0x40}) + "\n"},
      {"upper-case digits whose only letters are F, after an s",
       "s105100000F1F9\n",
       0x1000,
       {0x0C},
       Rec("s1", 0x1000, {0x0C, 0xF1}) + "\n"},
      {"upper-case digits after a lower-case s", Rec("s1", 0x1000, Fill(4, 0)) + "\n", 0x1000,
       Part(SLOT8, 4, 8), Rec("s1", 0x1000, Part(SLOT8, 4, 8)) + "\n"},
      // A UTF-8 byte-order mark, which the loader skips, stays first; the first line starts
      // after it.
      {"a UTF-8 mark, below every record: after the mark",
       MARK + Rec("S1", 0x1010, zeros) + "\n" + END_S9, 0x1000, SLOT8,
       MARK + Rec("S1", 0x1000, SLOT8) + "\n" + Rec("S1", 0x1010, zeros) + "\n" + END_S9},
      {"a UTF-8 mark right before the record that holds the slot",
       MARK + Rec("S1", 0x1000, zeros) + "\n" + END_S9, 0x1004, SLOT8,
       MARK + Rec("S1", 0x1000, Join(Join(Fill(4, 0), SLOT8), Fill(4, 0))) + "\n" + END_S9},
      {"a UTF-8 mark right before the termination record", MARK + END_S9, 0x1000, SLOT8,
       MARK + Rec("S3", 0x1000, SLOT8) + "\n" + END_S9},
      {"a UTF-8 mark alone: no line end before the new record", MARK, 0x1000, SLOT8,
       MARK + Rec("S3", 0x1000, SLOT8) + "\n"},
      {"the bytes of a mark after the start are a token", "\n" + MARK + Rec("S1", 0x1000, zeros),
       0x1000, SLOT8,
       "\n" + MARK + Rec("S1", 0x1000, zeros) + "\n" + Rec("S3", 0x1000, SLOT8) + "\n"},
  };
  // The rows do not depend on each other, so a new case can go anywhere in the table. The trace
  // carries the row's name, which is what a failure is found by.
  for (const sPatchRow& row : rows) {
    SCOPED_TRACE(row.name);
    const sPatchedSRecord patched =
        PatchSRecordText(row.file, row.slotAddress, row.slot.data(), row.slot.size());
    EXPECT_EQ(patched.fate, PATCH_DONE);
    // A line number belongs to a refusal. Lines count from 1, so 0 cannot be mistaken for one.
    EXPECT_EQ(patched.line, 0u);
    EXPECT_EQ(patched.text, row.expected);
    // PatchProblem returns a description of the first thing it objects to, so the empty string is
    // the passing result and a failure prints the reason.
    EXPECT_EQ(patch_check::PatchProblem(row.file, patched.text, row.slotAddress, row.slot.data(),
                                        row.slot.size()),
              "");
  }
}

// A file with a record that cannot be patched. There is no field for the slot bytes or for an
// expected text, since each row writes a single byte and must give no text at all.
struct sRefusalRow {
  std::string name;
  std::string file;
  // This address picks the record that the one-byte slot falls into, so it has to lie inside the
  // malformed record as the loader reads it, not as its digits look.
  std::uint32_t slotAddress;
  // The line of the refused record, counted from 1. It is what a message to the user can point at.
  std::size_t line;
};

// A record that the loader reads as holding slot bytes must parse strictly, or no copy is made.
TEST(PatchedSRecord, RecordsThatHoldTheSlotMustParseStrictly) {
  const std::string good = Rec("S1", 0x1000, Fill(8, 0));  // S10B1000 + 8 bytes + F4
  const std::string firstLine = HEADER + Rec("S1", 0x2000, Fill(4, 0)) + "\n";
  auto withRecord = [&](const std::string& record) { return firstLine + record + "\n" + END_S9; };
  std::string badDigit = good;
  // The data digits start at index 8, after S1, 0B and 1000, so index 12 is the first digit of the
  // third data byte, at 0x1002. The row's slot is the byte at 0x1000, whose own digits are good:
  // one bad digit anywhere in the record is enough for a refusal.
  badDigit[12] = 'G';
  std::string badChecksum = good;
  // The record's sum is 0B + 10 = 1B and its checksum the complement, E4. With the last digit
  // changed it reads E0, while every digit is still a hex digit, so the checksum alone is what
  // fails.
  badChecksum.back() = '0';
  std::string badLetter = good;
  // Here only the letter is wrong; count, address, data and checksum stay good. The slot of this
  // row is at 0x1007, the last of the eight data bytes.
  badLetter[0] = 'X';
  std::string badAddress = good;
  badAddress[5] = 'G';  // address 0x1000 - 0x100 = 0x0F00 for the loader
  // In the rows with a good record before the bad one, both hold the slot address, and the refusal
  // names the later line: one record that parses does not excuse another. In the last row the
  // count is 05, the address 1000 and the data 0G 00. With G as -1, 0G is 0 * 16 - 1, or 0xFF, and
  // 05 + 10 + FF + 00 = 0x114. The low byte 14 has the complement EB, the checksum given, so only
  // a check of the digits themselves can refuse it.
  const std::vector<sRefusalRow> rows = {
      {"a data character that is no hex digit", withRecord(badDigit), 0x1000, 3},
      {"a byte count beyond the token", withRecord(good.substr(0, good.size() - 4)), 0x1000, 3},
      {"a token longer than its byte count", withRecord(good + "00"), 0x1000, 3},
      {"a wrong checksum", withRecord(badChecksum), 0x1004, 3},
      {"a first character other than S", withRecord(badLetter), 0x1007, 3},
      {"an address digit that is no hex digit, read as the loader reads it", withRecord(badAddress),
       0x0F00, 3},
      {"a byte count shorter than the token: the loader reads 6 bytes",
       withRecord("S1091000" + std::string(16, '0')), 0x1000, 3},
      {"lower-case s, second record on the line",
       firstLine + good + " s10B1000" + std::string(16, '0') + "0G\n", 0x1000, 3},
      {"the first line", "S1051000GG00\n", 0x1001, 1},
      // A line ends at LF, at CR LF or at a CR alone, each counted once.
      {"CR LF line ends", "S00600004844521B\r\n\r\n" + good + "\r\n" + badDigit + "\r\n", 0x1000,
       4},
      {"CR-only line ends", "S00600004844521B\r\r" + good + "\r" + badDigit + "\r", 0x1000, 4},
      {"a CR-only line, then line feeds", "S00600004844521B\r" + good + "\n" + badDigit + "\n",
       0x1000, 3},
      {"a blank line of a CR before a line feed", "\r\n\r" + badDigit + "\n", 0x1000, 3},
      // 0G counts as 0xFF in a sum of digit values, so the checksum of the record adds up.
      {"a non-digit that a sum of digit values would not notice", "S10510000G00EB\n", 0x1000, 1},
  };
  for (const sRefusalRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A slot of one byte keeps each row exact: it is inside the record under test or it is not,
    // and no new record can be needed for a remainder.
    const sPatchedSRecord patched = PatchSRecordText(row.file, row.slotAddress, SLOT8.data(), 1);
    EXPECT_EQ(patched.fate, PATCH_RECORD_NOT_STRICT);
    EXPECT_EQ(patched.line, row.line);
    // A refusal leaves the text empty, so a caller cannot write out a half-patched copy by
    // mistake.
    EXPECT_EQ(patched.text, "");
    // The same records beside the slot do not matter.
    const sPatchedSRecord beside = PatchSRecordText(row.file, 0x8000, SLOT8.data(), 1);
    // None of the table's records reaches 0x8000, so the byte goes into a new record and the
    // malformed one is copied. Strict parsing is asked only of records that hold slot bytes, not
    // of the whole file.
    EXPECT_EQ(beside.fate, PATCH_DONE);
  }
}

// What the file gives at the slot, as the loader leaves it: records in file order, a 0xFF never
// replacing an earlier byte, any other byte replacing it; across records, S1 to S3, bytes
// beside the slot left out.
TEST(PatchedSRecord, PlanGivesWhatTheFileHoldsAtTheSlot) {
  // The expected content is kept as two lists because a byte of 0xFF is ambiguous: a record may
  // have given it, or no record may hold that address.
  struct sRow {
    std::string name;
    std::string file;
    std::uint32_t slotAddress;
    std::size_t slotSize;
    Bytes byte;   // of the slot bytes, 0xFF where given is 0
    Bytes given;  // 1 where a record gives the byte
  };
  // In the second row the record at 0x0FFE gives addresses 0x0FFE to 0x1001 the values 1 to 4, so
  // slot bytes 0 and 1 are 3 and 4 and the last two are not given. In the third row 12 12 is
  // followed by FF 34: the FF leaves the first 12 in place and the 34 replaces the second.
  const std::vector<sRow> rows = {
      {"no record", HEADER + END_S9, 0x1000, 8, Fill(8, 0xFF), Fill(8, 0)},
      {"one record over part of the slot",
       Rec("S1", 0x0FFE, {1, 2, 3, 4}) + "\n",
       0x1000,
       4,
       {3, 4, 0xFF, 0xFF},
       {1, 1, 0, 0}},
      {"a later 0xFF keeps the byte, a later other byte replaces it",
       Rec("S2", 0x1000, {0x12, 0x12}) + "\n" + Rec("S3", 0x1000, {0xFF, 0x34}) + "\n",
       0x1000,
       2,
       {0x12, 0x34},
       {1, 1}},
      {"a 0xFF alone is given", Rec("S1", 0x1001, {0xFF}) + "\n", 0x1000, 2, {0xFF, 0xFF}, {0, 1}},
      {"two records, the slot across them",
       Rec("S1", 0x1000, {5, 6}) + "\n" + Rec("S1", 0x1002, {7, 8}) + "\n",
       0x1001,
       3,
       {6, 7, 8},
       {1, 1, 1}},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The bytes written here are those of SLOT, which differ from what the rows expect to find. In
    // the second row the file gives 3 where the patch writes 0x11, so found has to be taken from
    // the input and not from the patched text.
    const sPatchedSRecord patched =
        PatchSRecordText(row.file, row.slotAddress, SLOT.data(), row.slotSize);
    ASSERT_EQ(patched.fate, PATCH_DONE);
    for (std::size_t s = 0; s < row.slotSize; ++s) {
      // The flag is checked for every slot byte, the value only where a record gives it. What
      // found.byte holds for the other addresses is left open by this test.
      EXPECT_EQ(patched.found.given[s], row.given[s] == 1) << s;
      if (row.given[s] == 1) {
        EXPECT_EQ(patched.found.byte[s], row.byte[s]) << s;
      }
    }
  }
}

// The slot is free for its words when it holds only placeholders (0xFF, zeros, bytes that no
// record gives) or exactly these words; any other byte, among placeholders or word bytes, is
// data that the words would overwrite.
TEST(PatchedSRecord, SlotOverwritesDataOtherThanPlaceholdersOrItsWords) {
  // What the file holds at the slot and whether writing the words there would lose data. Zeros and
  // 0xFF count as free, but only when the whole slot is free or already holds the words.
  struct sRow {
    std::string name;
    // This may be longer than size: one row has eight word bytes followed by twelve of 0x5A and
    // must still pass, which shows that bytes past size are not looked at.
    Bytes byte;
    Bytes given;  // empty: every byte given
    std::size_t size;
    bool overwrites;
  };
  // All rows are judged against these eight bytes. None of them is 0 or 0xFF, so no byte of a row
  // can count as a placeholder and as a word byte at once; that case is tested by itself after the
  // loop.
  const Bytes words = Part(SLOT, 0, 8);  // 11 22 33 44 aa bb cc dd
  const std::vector<sRow> rows = {
      {"nothing given", Fill(8, 0x5A), Fill(8, 0), 8, false},
      {"zeros", Fill(8, 0), {}, 8, false},
      {"0xFF", Fill(8, 0xFF), {}, 8, false},
      {"zeros and 0xFF", {0, 0xFF, 0, 0xFF, 0xFF, 0, 0, 0}, {}, 8, false},
      {"the words", words, {}, 8, false},
      {"the words, and the bytes after the slot", Join(words, Fill(12, 0x5A)), {}, 8, false},
      {"one byte of data among zeros", {0, 0, 0, 0, 0, 0, 0, 0x01}, {}, 8, true},
      {"one byte of data first", {0x80, 0, 0, 0, 0, 0, 0, 0}, {}, 8, true},
      {"data among bytes that no record gives",
       {0xFF, 0x4E, 0xFF, 0xFF, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 0, 0, 0},
       8,
       true},
      {"the words but for one zero", {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0}, {}, 8, true},
      {"the words but for one byte not given", words, {1, 1, 1, 1, 1, 1, 1, 0}, 8, true},
      {"half the words, half zeros", {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}, {}, 8, true},
      {"other words", Part(SLOT, 8, 16), {}, 8, true},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The empty braces clear every flag, so slot bytes that a row does not list are not given.
    // Without them the flags would be left undefined.
    sSlotContent found{};
    for (std::size_t s = 0; s < row.byte.size(); ++s) {
      found.byte[s] = row.byte[s];
      // The test for an empty list comes first because it keeps the index from reading an empty
      // vector. Where the flag is false the byte value must not matter: the first row fills such
      // bytes with 0x5A and still expects a free slot.
      found.given[s] = row.given.empty() || row.given[s] == 1;
    }
    EXPECT_EQ(SlotOverwritesData(found, words.data(), row.size), row.overwrites);
  }
  // A word byte of 0xFF that no record gives: erased flash reads it already.
  sSlotContent found{};
  const Bytes erasedLast = {0x11, 0x22, 0xFF};
  found.byte[0] = 0x11;
  found.byte[1] = 0x22;
  // Only the first two bytes are given; the third flag stays false from the initialisation.
  found.given[0] = found.given[1] = true;
  // The third word is 0xFF and an address that no record gives counts as 0xFF, so all three bytes
  // match the words. In the table, the row with a word byte of 0xDD that is not given goes the
  // other way: 0xFF is not 0xDD, so that slot holds the words only in part.
  EXPECT_FALSE(SlotOverwritesData(found, erasedLast.data(), 3));
}

// A count record keeps its type while the number fits it: an S5 up to 0xFFFF data records.
TEST(PatchedSRecord, CountRecordWidensPast16Bits) {
  // Two files on either side of the limit. The first has 0xFFFE data records and becomes 0xFFFF
  // with the new one, the largest number that an S5 can hold. The second has 0xFFFF and becomes
  // 0x10000, which needs the 24 bits of an S6. The new record is an S2 in both, since its
  // addresses from 0x20000 on do not fit an S1.
  std::string file;
  // One data byte a record, at the addresses 0 to 0xFFFD. Each record has its own address, so the
  // file is in ascending order and the new record belongs after the last of them, before the count
  // record.
  for (std::uint32_t i = 0; i < 0xFFFE; ++i) file += Rec("S1", i, {0}) + "\n";
  // Kept as it is now, because file grows by one record below while this text is still needed to
  // build the first expected copy.
  const std::string head = file;
  const sPatchedSRecord last =
      PatchSRecordText(file + Rec("s5", 0xFFFE, {}, true) + "\n", 0x20000, SLOT8.data(), 8);
  ASSERT_EQ(last.fate, PATCH_DONE);
  // Compared whole and shown by their ends: a diff of 65,535 lines would take too long.
  EXPECT_TRUE(last.text ==
              head + Rec("S2", 0x20000, SLOT8) + "\n" + Rec("s5", 0xFFFF, {}, true) + "\n")
      << last.text.substr(head.size());
  // The data record number 0xFFFF. The count record is added in the call and not to file, so that
  // file can serve as the start of the expected text.
  file += Rec("S1", 0xFFFE, {0}) + "\n";
  const sPatchedSRecord past =
      PatchSRecordText(file + Rec("s5", 0xFFFF, {}, true) + "\n", 0x20000, SLOT8.data(), 8);
  ASSERT_EQ(past.fate, PATCH_DONE);
  // The count record keeps its lower-case s when it changes from s5 to s6, while the new data
  // record is in upper case like the S1 records. In the failure message, std::min holds the start
  // of the cut inside the text: substr throws when it starts past the end, which a copy that came
  // out too short would cause.
  EXPECT_TRUE(past.text ==
              file + Rec("S2", 0x20000, SLOT8) + "\n" + Rec("s6", 0x10000, {}, true) + "\n")
      << past.text.substr(std::min(file.size(), past.text.size()));
}

#if !defined(_WIN32)
// Needs the host tools srec_cat (Debian srecord) and objcopy (binutils) and a POSIX shell.
int Shell(const std::string& command) {
  // The value from std::system is a wait status, not an exit code, and has to be taken apart. A
  // command that did not exit normally, for example one ended by a signal, gives 128, so that it
  // cannot pass for the 0 of success.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Peers read the patched files: srec_cat finds no error (warnings about a missing header or
// start address record are allowed), and objcopy's binary image holds the slot bytes at the
// slot, counted from the lowest data address.
TEST(PatchedSRecord, PeersReadThePatchedFile) {
  // The expected text is not given here: what matters is what other programs make of the copy, so
  // a row holds only what is needed to find the slot in the image.
  struct sPeerRow {
    std::string name;
    std::string file;
    std::uint32_t slotAddress;
    // The address of the first byte of objcopy's image, that is the lowest one in the patched file
    // and not in the input. For the header alone it is the slot address itself, as the new records
    // are the only data.
    std::uint32_t lowestAddress;
  };
  const Bytes data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // The slot is 20 bytes long in each row. In the first, the record ends at 0x100F, so 4 bytes
  // from 0x100C on are patched and 16 go into a new record, which also moves the count from 1 to
  // 2. In the second, 6 bytes fall into one record and 14 into the next. In the third, 8 bytes are
  // patched and 12 are new, and the missing line end has to be added first.
  const std::vector<sPeerRow> rows = {
      {"S1 with header, count and termination; slot partly new",
       HEADER + Rec("S1", 0x1000, data) + "\n" + Rec("S5", 1, {}) + "\n" + END_S9, 0x100C, 0x1000},
      {"S2 with CRLF line ends, slot across two records",
       Rec("S2", 0x1000, data) + "\r\n" + Rec("S2", 0x1010, data) + "\r\n" + Rec("S8", 0, {}) +
           "\r\n",
       0x100A, 0x1000},
      {"S3 in lower-case digits, no termination record, no final line end",
       Rec("S3", 0x1000, data, true) + "\n" + Rec("S3", 0x1010, data, true), 0x1018, 0x1000},
      {"a header alone: new S3 records", HEADER, 0x1000, 0x1000},
  };
  for (const sPeerRow& row : rows) {
    SCOPED_TRACE(row.name);
    const sPatchedSRecord patched =
        PatchSRecordText(row.file, row.slotAddress, SLOT.data(), SLOT.size());
    ASSERT_EQ(patched.fate, PATCH_DONE);
    // A directory for each row, so that an image or an error file of the row before cannot be
    // taken for the result of this one.
    TempDir dir;
    dir.Write("patched.srec", patched.text);
    const std::string in = "cd '" + dir.path() + "' && ";
    EXPECT_EQ(Shell(in + "srec_cat patched.srec -o - -binary >srec_cat.bin 2>srec_cat.err"), 0);
    // grep -v succeeds when it finds a line other than the two allowed warnings, and the
    // exclamation mark turns that into a failure. An empty error file gives no such line, so it
    // passes. The lines found go to the test's output, and the whole error file is in the failure
    // message.
    EXPECT_EQ(Shell(in + "! grep -v 'warning: no \\(header\\|execution start address\\) record'"
                         " srec_cat.err"),
              0)
        << dir.Read("srec_cat.err");
    // An assertion and not an expectation, because the image read below exists only when objcopy
    // has succeeded.
    ASSERT_EQ(Shell(in + "objcopy -I srec -O binary patched.srec objcopy.bin"), 0);
    const std::string image = dir.Read("objcopy.bin");
    // For a slot at 0x100C in a file that starts at 0x1000 this is offset 12.
    const std::size_t at = row.slotAddress - row.lowestAddress;
    // The size is checked before the cut, since substr throws for a start past the end and gives a
    // shorter string when the image stops inside the slot.
    ASSERT_GE(image.size(), at + SLOT.size());
    EXPECT_EQ(image.substr(at, SLOT.size()), std::string(SLOT.begin(), SLOT.end()));
  }
}
#endif

// Random files in ascending address order, each read as the tool reads them: the new records
// keep the order, and srec_cat reads every copy without a warning.
TEST(PatchedSRecord, OrderedFilesStayOrdered) {
  // The seed is fixed, so a run can be repeated with the same build. The generator's numbers are
  // set by the C++ standard, but those of uniform_int_distribution are not, so another standard
  // library may give other files. The trace of each round therefore holds the whole file.
  std::mt19937 random(20261225);
  // Gives a number from 0 to below - 1. The argument must be at least 1: with 0 the subtraction
  // wraps and any 32-bit value could come out.
  auto pick = [&](std::uint32_t below) {
    return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
  };
  // The copies are collected here and handed to srec_cat after the last round, so the checks that
  // need no other program run on every host.
  std::vector<std::string> copies;
  for (int round = 0; round < 200; ++round) {
    // One record type for the whole file, S1, S2 or S3; the termination record below is chosen to
    // match it.
    const char type = static_cast<char>('1' + pick(3));
    const std::string lineEnd = pick(2) == 0 ? "\r\n" : "\n";
    const bool lowerCase = pick(4) == 0;
    std::string file = Rec("S0", 0, {0x48, 0x44, 0x52}, lowerCase) + lineEnd;
    // Half of the files start low, the others within 0x100 bytes below 0x10000, where S1 records
    // run out of addresses and the new records may need a wider type.
    std::uint32_t address = pick(2) == 0 ? pick(0x100) : 0xFF00 + pick(0x100);
    std::vector<std::uint32_t> starts;
    const unsigned records = pick(8);
    for (unsigned r = 0; r < records; ++r) {
      address += pick(3) == 0 ? 0 : pick(40);  // touching, or a gap
      Bytes data(1 + pick(32));
      for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(pick(256));
      // An S1 record may end at 0xFFFF but not after it: 8 bytes at 0xFFF8 are kept, 9 are not.
      // The address only grows, so no later record is sure to fit and the loop ends.
      if (type == '1' && address + data.size() > 0x10000) break;
      file += Rec(std::string("S") + type, address, data, lowerCase) + lineEnd;
      starts.push_back(address);
      address += static_cast<std::uint32_t>(data.size());
    }
    if (pick(2) == 0) {
      // The count comes from starts and not from records, because the loop above may have stopped
      // early.
      file += Rec("S5", static_cast<std::uint32_t>(starts.size()), {}, lowerCase) + lineEnd;
    }
    // S1 files end with S9, S2 files with S8 and S3 files with S7: for type '3' the character is
    // '9' - 2, which is '7'.
    file += Rec(std::string("S") + static_cast<char>('9' - (type - '1')), 0, {}, lowerCase);
    if (pick(4) != 0) file += lineEnd;
    // The slot below, among, across or above the records.
    const std::size_t slotSize = pick(2) == 0 ? 8 : 20;
    // The test for an empty list has to come first, as pick must not be called with 0.
    std::uint32_t slotAddress = starts.empty() ? pick(0x200) : starts[pick(starts.size())];
    // Moves the slot by -24 to +23 bytes from the start of a record. Taking off no more than the
    // address itself keeps a low one from wrapping: from 0x0A the result is 0 to 47 and not an
    // address near 0xFFFFFFFF.
    slotAddress = slotAddress + pick(48) - std::min<std::uint32_t>(slotAddress, 24);
    // The highest slot address allowed is 0xFFEC, from where 20 bytes end exactly at 0xFFFF. The
    // new records of an S1 file thus remain S1 records and still match its S9.
    if (type == '1') slotAddress = std::min<std::uint32_t>(slotAddress, 0x10000 - 20);
    Bytes slot(slotSize);
    for (std::uint8_t& byte : slot) byte = static_cast<std::uint8_t>(pick(256));

    SCOPED_TRACE("round " + std::to_string(round) + ", slot " + patch_check::Hex(slotAddress) +
                 ":\n" + file);
    const sPatchedSRecord patched = PatchSRecordText(file, slotAddress, slot.data(), slotSize);
    ASSERT_EQ(patched.fate, PATCH_DONE);
    EXPECT_EQ(patch_check::PatchProblem(file, patched.text, slotAddress, slot.data(), slotSize),
              "");
    copies.push_back(patched.text);
  }
#if !defined(_WIN32)
  // The skip comes after all rounds, so only the reading by srec_cat is left out. A failure
  // recorded before it still fails the test.
  if (Shell("command -v srec_cat >/dev/null") != 0) GTEST_SKIP() << "srec_cat is not installed";
  TempDir dir;
  // Every copy gets a file, and the shell loop below gathers both srec_cat's messages and the
  // names of files it fails on in warnings.txt. The last test of that command passes when this
  // file is empty or was never made.
  for (std::size_t i = 0; i < copies.size(); ++i) {
    dir.Write("copy" + std::to_string(i) + ".srec", copies[i]);
  }
  // One srec_cat a copy: it stops at the first file that it cannot read.
  EXPECT_EQ(
      Shell("cd '" + dir.path() + "' && for f in copy*.srec; do srec_cat \"$f\" -o /dev/null " +
            "2>>warnings.txt || echo \"$f\" >>warnings.txt; done; test ! -s warnings.txt"),
      0)
      << dir.Read("warnings.txt");
#endif
}

// Read in pieces of any size, the file gives the copy that it gives read in one piece.
TEST(PatchedSRecord, PiecesOfAnySizeGiveTheSameCopy) {
  // This compares two ways of reading the same file, so unlike the test before it needs no valid
  // input: overlapping records, wrong counts and refused records are all welcome, as long as both
  // ways agree.
  std::mt19937 random(20261226);
  auto pick = [&](std::uint32_t below) {
    return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
  };
  // The blank is last on purpose. pick(4) may choose it and leaves the next record on the same
  // line, while pick(3) stays with the three real line ends.
  const std::vector<std::string> lineEnds = {"\n", "\r\n", "\r", " "};
  for (int round = 0; round < 200; ++round) {
    // A header on a line of its own, or on the line of the first record.
    std::string file = pick(2) == 0 ? (pick(2) == 0 ? HEADER : "\nS00600004844521B ") : "";
    const std::uint32_t slotAddress = 0x1000 + pick(0x40);
    const unsigned records = pick(10);
    const bool ascending = pick(2) == 0;  // often in order, where the places of new records vary
    // Starts between 0x0FE0 and 0x101F, while the slot starts between 0x1000 and 0x103F, so the
    // first record may lie below, across or above the slot.
    std::uint32_t next = 0x1000 - 0x20 + pick(0x40);
    for (unsigned r = 0; r < records; ++r) {
      const char type = static_cast<char>('1' + pick(3));
      Bytes data(1 + pick(40));
      for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(pick(256));
      // In ascending files the gap is 0 to 7 bytes. In the others the address is anywhere from
      // 0x1000 to 0x105F, so records overlap and go backwards, and the writer has to choose the
      // other place for new records.
      const std::uint32_t address = ascending ? next + pick(8) : 0x1000 + pick(0x60);
      next = address + static_cast<std::uint32_t>(data.size());
      file += Rec(std::string("S") + type, address, data);
      if (pick(10) == 0) file += std::string(SRECORD_TOKEN_KEEP + pick(4), '0');  // a long token
      file += lineEnds[pick(4)];
      // r + 1 data records stand before this one, so the number r is one too low. The writer has
      // to correct it, and with several count records in one file each needs its own number.
      if (pick(5) == 0) file += Rec("S5", r, {}) + lineEnds[pick(3)];
    }
    if (pick(2) == 0) file += Rec("S9", 0, {}) + lineEnds[pick(3)];
    // A UTF-8 byte-order mark, or the first bytes of one, across the first pieces.
    if (pick(4) == 0) file = MARK.substr(0, 1 + pick(3)) + file;
    SCOPED_TRACE("round " + std::to_string(round) + ":\n" + file);
    // The reference: the same file through the call that takes it as one text.
    const sPatchedSRecord whole = PatchSRecordText(file, slotAddress, SLOT.data(), SLOT.size());
    sPatchScan scan;
    // The scan is told where the slot is and how long, but not what will be written there. This
    // call must come before the first piece.
    StartPatchScan(&scan, slotAddress, SLOT.size());
    for (std::size_t at = 0; at < file.size();) {
      // Each piece in a buffer of its own size, so that a reading past its end is seen by the
      // address sanitizer.
      const std::size_t size = std::min<std::size_t>(file.size() - at, 1 + pick(24));
      // Pieces are 1 to 24 bytes long and a record takes up to 94 characters, an S3 with 40 data
      // bytes. Tokens, CR LF pairs and the byte-order mark are therefore cut at every kind of
      // place, and the scan has to carry its state from call to call.
      const std::vector<char> piece(file.begin() + static_cast<std::ptrdiff_t>(at),
                                    file.begin() + static_cast<std::ptrdiff_t>(at + size));
      ScanPatchText(&scan, piece.data(), piece.size());
      at += size;
    }
    // Tells the scan that no more text follows. A record without a separator after it, or a file
    // that stops inside a mark, can be settled only now, so the plan must not be made before this
    // call.
    FinishPatchScan(&scan);
    // The slot's bytes are needed only here, after the whole file has been read. That order lets a
    // caller work out the words from the same reading that fills the scan.
    const sPatchPlan plan = PlanPatch(scan, SLOT.data());
    ASSERT_EQ(plan.fate, whole.fate);
    EXPECT_EQ(plan.line, whole.line);
    // For a refusal the fate and the line are all there is to compare; such a plan has no copy to
    // apply.
    if (plan.fate != PATCH_DONE) continue;
    const std::string copy = ApplyPatchPlan(file, plan);
    EXPECT_EQ(copy, whole.text);
    // The size in the plan must be that of the finished copy, so that it can be relied on before
    // any of the copy is written.
    EXPECT_EQ(plan.size, copy.size());
  }
}

// A UTF-8 byte-order mark, or the first bytes of one, read a byte at a time: the copy that the
// file gives read in one piece, and with the whole mark, the mark and the copy without it.
TEST(PatchedSRecord, AMarkReadAByteAtATime) {
  // The slot, 0x1000 to 0x1007, lies below the only record, so the new record goes to the very
  // start of the file. That is the place where a wrong idea of where the mark ends would show.
  const std::string file = Rec("S1", 0x1010, Fill(16, 0)) + "\n" + END_S9;
  const sPatchedSRecord plain = PatchSRecordText(file, 0x1000, SLOT8.data(), SLOT8.size());
  for (const std::string& start :
       {MARK, MARK.substr(0, 1), MARK.substr(0, 2), std::string("\xEF\xBB\xBE")}) {
    // The start is tried before the file and by itself. By itself the text ends while the scan may
    // still be waiting for the rest of a mark, which FinishPatchScan has to settle.
    for (const std::string& text : {start + file, start}) {
      SCOPED_TRACE(testing::PrintToString(text));
      sPatchScan scan;
      StartPatchScan(&scan, 0x1000, SLOT8.size());
      for (const char c : text) {
        // A vector of one element for each character, so that a look at the next byte would leave
        // the buffer and be seen by the address sanitizer.
        const std::vector<char> piece = {c};
        ScanPatchText(&scan, piece.data(), piece.size());
      }
      FinishPatchScan(&scan);
      const sPatchPlan plan = PlanPatch(scan, SLOT8.data());
      ASSERT_EQ(plan.fate, PATCH_DONE);
      const std::string copy = ApplyPatchPlan(text, plan);
      EXPECT_EQ(copy, PatchSRecordText(text, 0x1000, SLOT8.data(), SLOT8.size()).text);
      EXPECT_EQ(plan.size, copy.size());
      // Only the complete mark is skipped as a mark. Its first one or two bytes, or EF BB BE, run
      // into the S of the first record, so there the copy is compared only with that of a single
      // reading.
      if (text == MARK + file) {
        EXPECT_EQ(copy, MARK + plain.text);
      }
    }
  }
}

// Signatures of a D Flash run over the 16 KB block at offset 0 of a 512 KB array at base 0.
sMISR Signatures(const std::string& text) {
  // testCheck is shared by the tests of this program, so it is reset first; otherwise a setting
  // from an earlier use could change the signatures.
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_DF;
  testCheck.settings.mcrValue = 0x260;
  testCheck.settings.arraySize = 0x80000;
  testCheck.settings.lowSelect = 1;
  testCheck.settings.eccAlgorithm = ECC_HS;
  testCheck.settings.addressSequence = SEQ_SEQUENTIAL;
  // The image has to exist, in the size just set, before any record is loaded into it.
  CreateTestImage(testCheck.settings.arraySize);
  LoadSRecordChunk(&testLoad, text.data(), text.size());
  // Completes a last record that no line end follows. Without it the signatures of such a file
  // could miss that record's data.
  FinishSRecordTokens(&testLoad);
  sMISR misr;
  // An expectation, because the fatal assertions of GoogleTest return without a value and cannot
  // be used in a function that returns one.
  EXPECT_TRUE(ComputeMisrs(&testCheck, &misr, testWorkspace).ok());
  testImages.Release();
  return misr;
}

// Random files of valid records around a slot outside the selected block: the properties hold,
// and the signatures do not move.
TEST(PatchedSRecord, PropertiesOverRandomFiles) {
  std::mt19937 random(20261222);
  auto pick = [&](std::uint32_t below) {
    return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
  };
  // added counts rounds that needed a new record, and patchedRecords rounds where the slot was
  // held and changed in place. They are checked after the loop, so that a change to the generator
  // cannot quietly leave one of the two ways untested.
  unsigned added = 0;
  unsigned patchedRecords = 0;
  for (int round = 0; round < 300; ++round) {
    const bool lowerCase = pick(4) == 0;
    const std::string lineEnd = pick(3) == 0 ? "\r\n" : "\n";
    const std::string letter = lowerCase ? "s" : "S";
    // Slot above the selected block [0, 0x4000), often among the records, sometimes near the
    // ends of the 16- and 24-bit address ranges.
    std::uint32_t slotAddress = 0x4000 + pick(0x200);
    // Each of these three lines may replace the address chosen before. The slot then starts at
    // 0xFFF0 to 0x1000F, or at 0xFFFFF0 to 0x100000F, and so lies on both sides of the limits
    // where new records change type.
    if (pick(8) == 0) slotAddress = 0xFFF0 + pick(0x20);
    if (pick(8) == 0) slotAddress = 0xFFFFF0 + pick(0x20);
    // From here a slot of 20 bytes ends exactly at 0xFFFFFFFF, the last address there is.
    if (pick(16) == 0) slotAddress = 0xFFFFFFEC;
    const std::size_t slotSize = pick(2) == 0 ? 8 : 20;
    Bytes slot(slotSize);
    for (std::uint8_t& byte : slot) byte = static_cast<std::uint8_t>(pick(256));

    std::string file = pick(2) == 0 ? Rec(letter + "0", 0, {0x41}, lowerCase) + lineEnd : "";
    const unsigned records = pick(12);
    unsigned count = 0;
    for (unsigned r = 0; r < records; ++r) {
      const char type = static_cast<char>('1' + pick(3));
      // Half of the records start within 24 bytes of the slot. The others mostly fall into the
      // selected block, so that the signatures depend on the file's data and not on an empty
      // image. Near the top of the range the sum may wrap to a low address, which is allowed here.
      std::uint32_t address = pick(2) == 0 ? slotAddress - 24 + pick(48) : pick(0x4100);
      // The address is cut to what the record type can hold, 16 bits for S1 and 24 for S2. A
      // record may land far from the slot this way; 0x10004 becomes 4, inside the selected block.
      if (type == '1') address &= 0xFFFF;
      if (type == '2') address &= 0xFFFFFF;
      Bytes data(1 + pick(32));
      for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(pick(256));
      file += Rec(letter + type, address, data, lowerCase);
      file += pick(4) == 0 ? " " : lineEnd;
      ++count;
    }
    if (pick(3) == 0) file += Rec(letter + "5", count, {}, lowerCase) + lineEnd;
    // The type is any of S7, S8 and S9, whatever the data records are: the writer has to accept
    // all three as the end of the data.
    if (pick(2) == 0) file += Rec(letter + static_cast<char>('7' + pick(3)), 0, {}, lowerCase);
    if (pick(4) != 0) file += lineEnd;

    SCOPED_TRACE("round " + std::to_string(round) + ", slot " + patch_check::Hex(slotAddress) +
                 ":\n" + file);
    const sPatchedSRecord patched = PatchSRecordText(file, slotAddress, slot.data(), slotSize);
    ASSERT_EQ(patched.fate, PATCH_DONE);
    EXPECT_EQ(patch_check::PatchProblem(file, patched.text, slotAddress, slot.data(), slotSize),
              "");
    // The slot lies outside the block that is signed, so writing the words must leave the
    // signatures alone. If the copy lost a record or changed a byte in the block, the comparison
    // below would be expected to show it.
    const sMISR before = Signatures(file);
    const sMISR after = Signatures(patched.text);
    for (unsigned w = 0; w < MISR_WORD_COUNT; ++w) EXPECT_EQ(after.word[w], before.word[w]);
    // With a UTF-8 byte-order mark before it, the copy is the mark and the same copy.
    EXPECT_EQ(PatchSRecordText(MARK + file, slotAddress, slot.data(), slotSize).text,
              MARK + patched.text);
    // A line end is at most 2 characters and the shortest data record has 12, so growth by more
    // than 2 means a new record and not just an added line end.
    added += patched.text.size() > file.size() + 2 ? 1 : 0;
    // Patching in place keeps every length, so equal sizes with different text mean that only
    // existing records were rewritten. A round where the slot already held the bytes counts for
    // neither.
    patchedRecords += patched.text.size() == file.size() && patched.text != file ? 1 : 0;
  }
  // The random files reach both ways of meeting the slot.
  EXPECT_GT(added, 30u);
  EXPECT_GT(patchedRecords, 30u);
}

}  // namespace
