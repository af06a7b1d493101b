// The S-record loader: digit rules, record dispatch, address mappings, long tokens, the
// tokenizer across chunk boundaries and files written by real tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/sequences.h"
#include "support/process.h"
#include "support/test_check.h"

namespace {

using ByteMap = std::map<std::uint32_t, std::uint8_t>;  // global address -> expected byte

// Outside the range of real offsets, since no image here is larger than 0x200000 bytes plus the
// guard. The same holds for DROPPED - 1, which OffsetOfStoredByte returns for a stray write.
constexpr std::uint32_t DROPPED = 0xFFFFFFFF;  // marks a byte that must land nowhere

// Bytes allocated past the array end; a store beyond the array shows up in them.
constexpr std::uint32_t GUARD = 64;

// Resets all of testCheck before it fills in the settings, so nothing carries over from an earlier
// row. A test that needs further settings has to set them after this call.
void PrepareImage(std::uint32_t effectiveBase, std::uint32_t arraySize,
                  std::uint8_t flashType = FLASH_DF, std::uint8_t interleaved = 0,
                  std::uint8_t bankIndex = 0) {
  testCheck = sCheck{};
  testCheck.settings.flashType = flashType;
  testCheck.settings.interleaved = interleaved;
  testCheck.settings.bankIndex = bankIndex;
  testCheck.settings.effectiveBase = effectiveBase;
  testCheck.settings.arraySize = arraySize;
  // The settings keep the smaller arraySize while the buffer is GUARD bytes longer, so a store
  // just past the array lands in memory that ImageHolds can inspect.
  CreateTestImage(arraySize + GUARD);
}

// Feeds text as one file would be fed, in the chunks given by the cut positions.
void LoadText(const std::string& text, const std::vector<std::size_t>& cuts = {}) {
  // The cuts must ascend and stay within the text, or the unsigned difference cut - begin wraps.
  // Two equal cuts, or a cut at 0, hand over an empty chunk.
  std::size_t begin = 0;
  for (std::size_t cut : cuts) {
    LoadSRecordChunk(&testLoad, text.data() + begin, cut - begin);
    begin = cut;
  }
  LoadSRecordChunk(&testLoad, text.data() + begin, text.size() - begin);
  // A last token with no whitespace after it is known to be complete only here. Several rows end
  // that way, such as the one whose final record is S104100511.
  FinishSRecordTokens(&testLoad);
}

// Bypasses the tokenizer: the whole string is one token, whatever characters it holds.
void LoadToken(const std::string& token) {
  LoadSRecordToken(&testLoad, token.data(), token.size());
}

// A well-formed S1, S2 or S3 record with its checksum.
std::string MakeRecord(char type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  // Type 1 has 2 address bytes, type 2 has 3 and type 3 has 4. The count covers address, data and
  // checksum and must fit two hex digits, so the data may be at most 252, 251 or 250 bytes.
  const int addressBytes = type - '0' + 1;
  const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
  unsigned sum = count;
  std::string record = std::string("S") + type + Hex(count, 2) + Hex(address, 2 * addressBytes);
  for (int i = 0; i < addressBytes; ++i) sum += (address >> (8 * i)) & 0xFF;
  for (std::uint8_t byte : data) {
    record += Hex(byte, 2);
    sum += byte;
  }
  // The checksum is the complement of the low byte of the sum over count, address and data. For
  // type 1, address 0x1000 and data 12 34 56 78 the sum is 0x12B, its low byte 0x2B, and the
  // checksum D4.
  return record + Hex(~sum & 0xFF, 2);
}

// Gives the same bytes for the same seed, so a test can build a record and its expectation from
// separate calls. Byte 5 is 0xC4 for seed 1 and 0xCF for seed 2.
std::vector<std::uint8_t> PatternBytes(std::size_t count, unsigned seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 37 + seed * 11 + (i >> 3)) & 0xFF);
    if (bytes[i] == 0xFF) bytes[i] = 0x5A;  // keep every byte visible in the image
  }
  return bytes;
}

// Leaves 0xFF bytes out, as the loader does not store them. Where a record puts 0xFF over an
// earlier byte, the caller has to supply the byte that stays.
ByteMap BytesAt(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  ByteMap map;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0xFF) map[address + static_cast<std::uint32_t>(i)] = bytes[i];
  }
  return map;
}

// The whole image holds the expected bytes and 0xFF everywhere else, the guard included.
::testing::AssertionResult ImageHolds(const ByteMap& expected) {
  // The keys of the map are global addresses, so each offset is looked up at the base plus the
  // offset. An expected address outside the array is never looked up and so cannot fail the check.
  const std::uint32_t base = testCheck.settings.effectiveBase;
  int mismatches = 0;
  std::string report;
  for (std::uint32_t offset = 0; offset < testCheck.settings.arraySize + GUARD; ++offset) {
    // Offsets in the guard skip the lookup and must hold 0xFF. The sum may wrap: at base
    // 0xFFFF0000, offset 0x10000 looks up address 0, so the row for the high end of the wrap also
    // demands that 0x33 and 0x44 were not stored there.
    const auto found =
        offset < testCheck.settings.arraySize ? expected.find(base + offset) : expected.end();
    const std::uint8_t want = found == expected.end() ? 0xFF : found->second;
    // The counter advances only for a byte that differs. Every mismatch is counted, but only the
    // first eight are described, so that a shifted image does not flood the output.
    if (testImage[offset] != want && ++mismatches <= 8) {
      report += " offset 0x" + Hex(offset, 1) + " holds 0x" + Hex(testImage[offset], 2) +
                " not 0x" + Hex(want, 2) + ";";
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mismatches << " wrong bytes:" << report;
}

// A copy with the guard included, so it outlives the next PrepareImage and a comparison of two
// copies also notices stores past the array.
std::vector<std::uint8_t> ImageBytes() {
  return std::vector<std::uint8_t>(testImage, testImage + testCheck.settings.arraySize + GUARD);
}

// Binary mode keeps CR LF as it lies on disk. A file that cannot be opened gives an empty vector
// rather than an error, which is why callers assert the size.
std::vector<std::uint8_t> ReadBinary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadBinaryText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBinary(path);
  return std::string(bytes.begin(), bytes.end());
}

// The image and the settings are globals shared by the tests. Releasing them in TearDown happens
// after a failed ASSERT too, which leaves the test body early.
class SRecordLoader : public ::testing::Test {
 protected:
  void TearDown() override {
    testImages.Release();
    testCheck = sCheck{};
  }
};

TEST_F(SRecordLoader, HexDigitValueOverEveryCharacter) {
  const std::string lower = "0123456789abcdef";
  const std::string upper = "0123456789ABCDEF";
  for (int c = 0; c < 256; ++c) {
    // Where char is signed, the values from 128 up become negative here; they must give -1 like
    // any other character that is no digit.
    const char ch = static_cast<char>(c);
    int expected = -1;
    for (int v = 0; v < 16; ++v) {
      if (ch == lower[static_cast<std::size_t>(v)] || ch == upper[static_cast<std::size_t>(v)]) {
        expected = v;
      }
    }
    EXPECT_EQ(HexDigitValue(ch), expected) << "character " << c;
  }
}

// One file and the image it must leave. The array is 0x20000 bytes for every row, and the keys of
// expected are global addresses, not offsets.
struct sRecordRow {
  const char* name;
  std::string text;  // file content
  std::uint32_t base;
  ByteMap expected;
};

// A non-hex character counts as -1. In counts and addresses the digits are added by place: count
// 1G is 16 - 1 = 15, less 2 address bytes and the checksum 12 data bytes, and address 12G4 is
// 0x1200 - 0x10 + 4 = 0x11F4. In a data pair they are joined by OR: G5 is -16 | 5, low byte 0xF5,
// while 1G is 16 | -1, low byte 0xFF, which is not stored.
TEST_F(SRecordLoader, RecordsLoadByTheDigitRules) {
  // The number of bytes stored is the smaller of what the count asks for and the complete pairs in
  // the token. S1101000ABCDE asks for 16 - 3 = 13 bytes but holds two pairs and a spare character,
  // so two are stored. A count that leaves nothing after address and checksum stores nothing: 03
  // for S1, 04 for S2, 05 for S3.
  const std::vector<sRecordRow> rows = {
      {"S1", "S107100012345678D4", 0, BytesAt(0x1000, {0x12, 0x34, 0x56, 0x78})},
      {"S2", "S20601000012AB3B", 0, {{0x10000, 0x12}, {0x10001, 0xAB}}},
      {"S3", "S3070001100012AB2A", 0, {{0x11000, 0x12}, {0x11001, 0xAB}}},
      {"lower-case digits in every field",
       "s2070abcde1a2b3cd3",
       0xA0000,
       {{0xABCDE, 0x1A}, {0xABCDF, 0x2B}, {0xABCE0, 0x3C}}},
      {"lower-case byte count", "S10a1000a1b2c3d4e5f6ab75", 0,
       BytesAt(0x1000, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xAB})},
      {"second count character non-hex counts -1: 1G gives 12 bytes",
       "S11G10000102030405060708090A0B0C0D00", 0,
       BytesAt(0x1000, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C})},
      {"first count character non-hex stores nothing", "S1GF1000123456780000", 0, {}},
      {"address 12G4 is 0x11F4", "S10512G4ABCD00", 0, {{0x11F4, 0xAB}, {0x11F5, 0xCD}}},
      {"first S1 address digit G gives 0xFFFFF000 plus the rest",
       "S105G234ABCD00",
       0xFFFF0000,
       {{0xFFFFF234, 0xAB}, {0xFFFFF235, 0xCD}}},
      {"last S3 address digit non-hex subtracts 1",
       "S3070001100GABCD00",
       0,
       {{0x10FFF, 0xAB}, {0x11000, 0xCD}}},
      {"high data character non-hex gives high nibble F", "S1041000G500", 0, {{0x1000, 0xF5}}},
      {"NUL as high data character gives high nibble F",
       std::string("S1041000\0"
                   "500",
                   12),
       0,
       {{0x1000, 0xF5}}},
      {"low data character non-hex makes 0xFF, not stored", "S10510001G3400", 0, {{0x1001, 0x34}}},
      {"lower-case s in position 0", "s1051000ABCD00", 0, {{0x1000, 0xAB}, {0x1001, 0xCD}}},
      {"any character in position 0", "X1051000ABCD00", 0, {{0x1000, 0xAB}, {0x1001, 0xCD}}},
      {"digit in position 0", "31051000ABCD00", 0, {{0x1000, 0xAB}, {0x1001, 0xCD}}},
      {"one-character tokens", "S 1 3 s", 0, {}},
      {"token ends after the type", "S1 S2 S3", 0, {}},
      {"token ends inside the byte count", "S10", 0, {}},
      {"token ends inside the address", "S1051 S206010 S30700011", 0, {}},
      {"token ends at the data start", "S1051000", 0, {}},
      {"token ends inside the first byte", "S1051000A", 0, {}},
      {"only the complete byte pairs of a short token",
       "S1101000ABCDE",
       0,
       {{0x1000, 0xAB}, {0x1001, 0xCD}}},
      {"S1 byte count 03", "S1031000ABCD00", 0, {}},
      {"S1 byte count 00", "S1001000ABCD00", 0, {}},
      {"S1 byte count 04 gives one byte", "S1041000ABCD00", 0, {{0x1000, 0xAB}}},
      {"S2 byte count 04", "S204001000ABCD00", 0, {}},
      {"S2 byte count 05 gives one byte", "S205001000ABCD00", 0, {{0x1000, 0xAB}}},
      {"S3 byte count 05", "S30500001000ABCD00", 0, {}},
      {"S3 byte count 06 gives one byte", "S30600001000ABCD00", 0, {{0x1000, 0xAB}}},
      {"wrong checksum loads", "S107100012345678ZZ", 0, BytesAt(0x1000, {0x12, 0x34, 0x56, 0x78})},
      {"no checksum at all loads", "S107100012345678", 0,
       BytesAt(0x1000, {0x12, 0x34, 0x56, 0x78})},
      {"0xFF inside a record is skipped, the address still advances",
       "S1061000AAFFBB00",
       0,
       {{0x1000, 0xAA}, {0x1002, 0xBB}}},
      {"0xFF never overwrites", "S104100012D8\nS1041000FF6A\n", 0, {{0x1000, 0x12}}},
      {"a later byte overwrites", "S104100012D8\nS104100034B6\n", 0, {{0x1000, 0x34}}},
      {"0xFF never overwrites inside a whole line",
       "S315000010000102030405060708090A0B0C0D0E0F1000\n"
       "S31500001000A0FFB1ffC2FFD3FFE4FFF5FF06FF17FF00",
       0,
       BytesAt(0x1000, {0xA0, 0x02, 0xB1, 0x04, 0xC2, 0x06, 0xD3, 0x08, 0xE4, 0x0A, 0xF5, 0x0C,
                        0x06, 0x0E, 0x17, 0x10})},
      // Two characters that are no hex digits in one whole 16-byte line: each pair still follows
      // the digit rules, the other fourteen bytes load as usual.
      {"two non-hex high characters in a whole line",
       "S31500001000000102G30405060708090A0Bx00D0E0F00", 0,
       BytesAt(0x1000, {0x00, 0x01, 0x02, 0xF3, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                        0xF0, 0x0D, 0x0E, 0x0F})},
      {"a non-hex low and a non-hex high character in a whole line",
       "S31500001000000G02030405060708090A0B0C0D:E0F00", 0,
       BytesAt(0x1000, {0x00, 0xFF, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                        0x0C, 0x0D, 0xFE, 0x0F})},
      {"a pair of two non-hex characters in a whole line",
       "S3150000100000010203040506GG08090A0B0C0D0E0F00", 0,
       BytesAt(0x1000, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF, 0x08, 0x09, 0x0A, 0x0B,
                        0x0C, 0x0D, 0x0E, 0x0F})},
      {"wrap past 0xFFFFFFFF, low end", "S309FFFFFFFE1122334451", 0, {{0, 0x33}, {1, 0x44}}},
      {"wrap past 0xFFFFFFFF, high end",
       "S309FFFFFFFE1122334451",
       0xFFFF0000,
       {{0xFFFFFFFE, 0x11}, {0xFFFFFFFF, 0x22}}},
      {"record over the image end", "S20801FFFE112233444F", 0, {{0x1FFFE, 0x11}, {0x1FFFF, 0x22}}},
      {"record over the image start", "S1051000ABCD00", 0x1001, {{0x1001, 0xCD}}},
      {"record wholly before the image", "S1051000ABCD00", 0x10000, {}},
      {"record wholly after the image", "S206030000112200", 0, {}},
      {"empty file", "", 0, {}},
      {"whitespace only", " \t\r\n\v\f", 0, {}},
      {"header and termination records only", "S00600004844521B\nS5030001FB\nS9030000FC\n", 0, {}},
      {"every whitespace character splits tokens",
       " S1041000AA00\tS1041001BB00\vS1041002CC00\fS1041003DD00\rS1041004EE00\n\n S104100511", 0,
       BytesAt(0x1000, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x11})},
      {"NUL does not split tokens",
       std::string("S1041000AA00\0S1041001BB00", 25),
       0,
       {{0x1000, 0xAA}}},
  };
  for (const sRecordRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh image. In the row over the image end, 0x33 and 0x44 belong at
    // offsets 0x20000 and 0x20001, the first guard bytes, and would be seen there.
    PrepareImage(row.base, 0x20000);
    LoadText(row.text);
    EXPECT_TRUE(ImageHolds(row.expected));
  }
}

// Every character that does not split a token, as the high and as the low character of one
// pair inside a whole 16-byte line that an earlier record filled: the pair follows the digit
// rules, and the other fifteen bytes are stored as usual.
TEST_F(SRecordLoader, EveryCharacterInsideAWholeLineFollowsTheDigitRules) {
  // Fills the line first, so that a pair which yields 0xFF can be told from one that is stored:
  // the byte of this record must then still be there.
  const std::string earlier = MakeRecord('3', 0x1000, PatternBytes(16, 1));
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    // Whitespace would end the token in the middle of the record. NUL is not in this list, so it
    // is tried like the other characters.
    if (std::string(" \t\n\v\f\r").find(ch) != std::string::npos) continue;
    for (bool high : {true, false}) {
      SCOPED_TRACE(std::string(high ? "high" : "low") + " character " + std::to_string(c));
      std::vector<std::uint8_t> later = PatternBytes(16, 2);
      std::string record = MakeRecord('3', 0x1000, later);
      // The data starts at index 12, after S3, two count digits and eight address digits, so byte
      // 5 lies at 22 and 23. It is 0xCF before the change.
      record[12 + 2 * 5 + (high ? 0 : 1)] = ch;  // the pair of byte 5
      PrepareImage(0x1000, 16);                  // the image is that line
      LoadText(earlier + "\n" + record + "\n");
      const int highValue = HexDigitValue(high ? ch : record[22]);
      const int lowValue = HexDigitValue(high ? record[23] : ch);
      // Works out the pair independently of the loader's own data path. With 1 as the high
      // character it is 0x1F; with G it is -16 | 15 = -1, low byte 0xFF.
      const auto byte = static_cast<std::uint8_t>((highValue * 16 | lowValue) & 0xFF);
      // For 0xFF the byte of the earlier record, 0xC4, has to survive; any other value replaces
      // it.
      later[5] = byte == 0xFF ? PatternBytes(16, 1)[5] : byte;
      EXPECT_TRUE(ImageHolds(BytesAt(0x1000, later)));
    }
  }
}

// Together the three records catch a type wrongly taken for any data type. Read as S1, the first
// would store AB CD at 0x1000; read as S2, the last would store 00 00 12 at 0x10; read as S3, it
// would store 00 12 at 0x1000. All of these lie in the image and differ from 0xFF.
TEST_F(SRecordLoader, OnlyTypes1To3AreData) {
  for (char type : std::string("0456789ABFSZas-.\x7F")) {
    SCOPED_TRACE(std::string("type character ") + type);
    PrepareImage(0, 0x20000);
    LoadToken(std::string("S") + type + "051000ABCD00");
    LoadToken(std::string("S") + type + "0610000012AB00");
    LoadToken(std::string("S") + type + "07000010000012AB00");
    EXPECT_TRUE(ImageHolds({}));
  }
}

// Stores one byte 0x5A at a global address and returns the offset it landed at.
std::uint32_t OffsetOfStoredByte(std::uint32_t address) {
  // Needs a fresh image, because any byte left from an earlier store would count as a stray write.
  // A type 3 record is used since it alone carries all 32 address bits.
  LoadToken(MakeRecord('3', address, {0x5A}));
  std::uint32_t found = DROPPED;
  // The scan includes the guard, so a byte stored past the array comes back as an offset no row
  // expects instead of passing for DROPPED.
  for (std::uint32_t offset = 0; offset < testCheck.settings.arraySize + GUARD; ++offset) {
    if (testImage[offset] == 0xFF) continue;
    // A second byte that is not 0xFF, or one with another value, gives DROPPED - 1. That equals no
    // expected result, so it fails even where the byte should be dropped.
    if (found != DROPPED || testImage[offset] != 0x5A) return DROPPED - 1;  // stray write
    found = offset;
  }
  return found;
}

// A global address with the offset it must reach in the image of either bank, DROPPED for the bank
// that does not hold it. The offsets assume base 0.
struct sBankRow {
  std::uint32_t address;
  std::uint32_t bank0;
  std::uint32_t bank1;
};

const std::vector<sBankRow> BANK_ROWS = {
    {0x0003FFFF, 0x3FFFF, DROPPED}, {0x00040000, DROPPED, 0x40000}, {0x0007FFFF, DROPPED, 0x7FFFF},
    {0x00080000, 0x40000, DROPPED}, {0x0008000F, 0x4000F, DROPPED}, {0x00080010, DROPPED, 0x80000},
    {0x00080020, 0x40010, DROPPED}, {0x00080035, DROPPED, 0x80015}, {0x00100000, 0x80000, DROPPED},
    {0x00100010, DROPPED, 0xC0000}, {0x0017FFFF, DROPPED, 0xFFFFF},
};

TEST_F(SRecordLoader, InterleavedCFlashSplitsTheBanks) {
  for (const sBankRow& row : BANK_ROWS) {
    for (std::uint8_t bank = 0; bank < 2; ++bank) {
      SCOPED_TRACE("address 0x" + Hex(row.address, 8) + " bank " + std::to_string(bank));
      // At base 0 the target is the offset itself, and 0x200000 bytes hold every target of the
      // table, so DROPPED can only come from the bank split.
      PrepareImage(0, 0x200000, FLASH_CF, 1, bank);
      EXPECT_EQ(OffsetOfStoredByte(row.address), bank == 0 ? row.bank0 : row.bank1);
    }
  }
}

TEST_F(SRecordLoader, OtherFlashKindsUseTheGeneralMappingForBothBanks) {
  struct sKind {
    std::uint8_t flashType;
    std::uint8_t interleaved;
  };
  // Each kind lacks one of the two conditions for the split: the first two are interleaved but not
  // FLASH_CF, the last is FLASH_CF but not interleaved.
  const sKind kinds[] = {{FLASH_DF, 1}, {FLASH_DFO, 1}, {FLASH_CF, 0}};
  for (const sKind& kind : kinds) {
    for (std::uint8_t bank = 0; bank < 2; ++bank) {
      for (const sBankRow& row : BANK_ROWS) {
        SCOPED_TRACE("type " + std::to_string(kind.flashType) + " interleave " +
                     std::to_string(kind.interleaved) + " bank " + std::to_string(bank) +
                     " address 0x" + Hex(row.address, 8));
        PrepareImage(0, 0x200000, kind.flashType, kind.interleaved, bank);
        // Unchanged for both banks, even for addresses that the split would give to one bank only.
        EXPECT_EQ(OffsetOfStoredByte(row.address), row.address);
      }
    }
  }
}

// At base 0x280000, the addresses 0x180000 to 0x27FFFF are taken 0x180000 higher. So 0x180000
// becomes 0x300000, offset 0x80000, the same offset that 0x300000 reaches directly. The rows sit
// on both edges of the window and of the array.
TEST_F(SRecordLoader, HighWindowFoldsOntoTheImage) {
  const struct {
    std::uint32_t address;
    std::uint32_t offset;
  } rows[] = {
      {0x0017FFFF, DROPPED}, {0x00180000, 0x80000}, {0x0027FFFF, 0x17FFFF}, {0x00280000, 0},
      {0x002FFFFF, 0x7FFFF}, {0x00300000, 0x80000}, {0x003FFFFF, 0x17FFFF}, {0x00480000, DROPPED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("address 0x" + Hex(row.address, 8));
    PrepareImage(0x280000, 0x180000);
    EXPECT_EQ(OffsetOfStoredByte(row.address), row.offset);
  }
  // The window applies to the targets of the interleaved mapping too: 0x300000 is bank 0's
  // target 0x180000.
  PrepareImage(0x280000, 0x180000, FLASH_CF, 1, 0);
  // The split comes first: (0x300000 - 0x80000) / 2 + 0x40000 = 0x180000. Only that target is in
  // the window, and folding it gives offset 0x80000.
  EXPECT_EQ(OffsetOfStoredByte(0x300000), 0x80000u);
  // Any other base leaves the window alone.
  PrepareImage(0x180000, 0x180000);
  // Plain subtraction of the base; folding would have moved the address to 0x300000, beyond this
  // array.
  EXPECT_EQ(OffsetOfStoredByte(0x180000), 0u);
  PrepareImage(0x180000, 0x180000);
  // 0x300000 less the base is 0x180000, exactly the array size and so the first offset outside it.
  EXPECT_EQ(OffsetOfStoredByte(0x300000), DROPPED);
}

// The global addresses that the block map shows for an interleaved bank are those whose bytes
// the loader puts there: a one-byte record at a run's first and last address, and at its second
// line, lands at the run's first offset, its last and 16 bytes after its first.
TEST_F(SRecordLoader, GlobalRunsAreWhereTheLoaderPutsTheBytes) {
  // The range from start to end is in offsets of the bank's image, end excluded, while the
  // globalStart and globalEnd of the runs are global addresses.
  struct sRow {
    std::string name;
    std::uint8_t bank;
    std::uint32_t base;
    std::uint32_t start, end;
    std::vector<sGlobalRun> runs;
  };
  // The runs invert the bank split. For bank 0, offset 0x40000 + n lines is global 0x80000 + 2n
  // lines, so the last line of the block up to 0x60000 is at 0xBFFE0 and its run ends at 0xBFFF0.
  // Bank 1 has the odd line beside it, so its run ends 16 bytes later, at 0xC0000. The base is
  // added before inverting: bank 0 at base 0x100000, offset 0x20000, is target 0x120000 and global
  // 0x80000 + 2 * 0xE0000 = 0x240000.
  const std::vector<sRow> rows = {
      {"bank 0, a low block", 0, 0, 0x4000, 0x8000, {{0x4000, 0x8000, LINES_ALL, 0x4000, 0x8000}}},
      {"bank 1, a low block: no global address lands there",
       1,
       0,
       0x4000,
       0x8000,
       {{0x4000, 0x8000, LINES_NONE, 0, 0}}},
      {"bank 1, a mid block of its own half",
       1,
       0,
       0x40000,
       0x60000,
       {{0x40000, 0x60000, LINES_ALL, 0x40000, 0x60000}}},
      {"bank 0, the block from 0x40000: the even lines from 0x80000",
       0,
       0,
       0x40000,
       0x60000,
       {{0x40000, 0x60000, LINES_EVEN, 0x80000, 0xBFFF0}}},
      {"bank 1, high block 0 beyond 0x80000: the odd lines",
       1,
       0,
       0x80000,
       0xA0000,
       {{0x80000, 0xA0000, LINES_ODD, 0x80010, 0xC0000}}},
      {"bank 0, a block across 0x40000",
       0,
       0,
       0x30000,
       0x50000,
       {{0x30000, 0x40000, LINES_ALL, 0x30000, 0x40000},
        {0x40000, 0x50000, LINES_EVEN, 0x80000, 0x9FFF0}}},
      {"bank 1, across 0x40000 and 0x80000",
       1,
       0,
       0x30000,
       0x90000,
       {{0x30000, 0x40000, LINES_NONE, 0, 0},
        {0x40000, 0x80000, LINES_ALL, 0x40000, 0x80000},
        {0x80000, 0x90000, LINES_ODD, 0x80010, 0xA0000}}},
      {"bank 1 at base 0x40000: offset 0 is global 0x40000",
       1,
       0x40000,
       0x0,
       0x50000,
       {{0x0, 0x40000, LINES_ALL, 0x40000, 0x80000},
        {0x40000, 0x50000, LINES_ODD, 0x80010, 0xA0000}}},
      {"bank 0 at base 0x100000: offset 0x20000 is the line at 0x240000",
       0,
       0x100000,
       0x20000,
       0x40000,
       {{0x20000, 0x40000, LINES_EVEN, 0x240000, 0x27FFF0}}},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareImage(row.base, 0x200000, FLASH_CF, 1, row.bank);
    sGlobalRun runs[MAX_GLOBAL_RUNS];
    const std::uint32_t count = ListGlobalRuns(testCheck.settings, row.start, row.end, runs);
    // Stops here on a mismatch, since the loop below indexes row.runs with the same count.
    ASSERT_EQ(count, row.runs.size());
    for (std::uint32_t r = 0; r < count; ++r) {
      SCOPED_TRACE("run " + std::to_string(r));
      const sGlobalRun& run = runs[r];
      const sGlobalRun& expected = row.runs[r];
      EXPECT_EQ(run.start, expected.start);
      EXPECT_EQ(run.end, expected.end);
      EXPECT_EQ(run.lines, expected.lines);
      EXPECT_EQ(run.globalStart, expected.globalStart);
      EXPECT_EQ(run.globalEnd, expected.globalEnd);
      // Such a run has no global address, so there is nothing to load; its zero bounds were
      // compared above.
      if (run.lines == LINES_NONE) continue;
      // Neighbouring lines of the image are 16 bytes apart, but in an interleaved run their global
      // addresses are 32 apart, because the other bank's line lies between them.
      const std::uint32_t lineStep = run.lines == LINES_ALL ? 16 : 32;
      const std::pair<std::uint64_t, std::uint32_t> probes[] = {
          {run.globalStart, run.start},
          {run.globalEnd - 1, run.end - 1},
          {run.globalStart + lineStep, run.start + 16},
      };
      for (const auto& [address, offset] : probes) {
        // Prepared anew for every probe, as OffsetOfStoredByte accepts only one stored byte in the
        // image.
        PrepareImage(row.base, 0x200000, FLASH_CF, 1, row.bank);
        EXPECT_EQ(OffsetOfStoredByte(static_cast<std::uint32_t>(address)), offset)
            << "global 0x" << Hex(static_cast<std::uint32_t>(address), 8);
      }
    }
  }
  // Without interleave every offset holds the global address at the base plus the offset,
  // whatever the bank index.
  PrepareImage(0x800000, 0x10000, FLASH_DF, 1, 1);
  sGlobalRun run;
  // A single sGlobalRun is enough as the output because this range yields exactly one run.
  ASSERT_EQ(ListGlobalRuns(testCheck.settings, 0x100, 0x200, &run), 1u);
  EXPECT_EQ(run.lines, LINES_ALL);
  EXPECT_EQ(run.globalStart, 0x800100u);
  EXPECT_EQ(run.globalEnd, 0x800200u);
  // Feeds the run's first global address back through the loader, which must place it at the
  // offset the run started from.
  EXPECT_EQ(OffsetOfStoredByte(0x800100), 0x100u);
}

// Over random offsets of both banks at several bases (the high window among them): the byte at
// the global address of an offset lands at that offset, and the other bank's line beside it
// does not.
TEST_F(SRecordLoader, GlobalRunOfAnyOffsetLoadsBackToIt) {
  // A fixed seed, so a failing offset comes up again on the next run.
  std::mt19937 random(41);
  const std::uint32_t bases[] = {0, 0x40000, 0x80000, 0x100000, 0x280000};
  for (int i = 0; i < 120; ++i) {
    const std::uint8_t bank = static_cast<std::uint8_t>(random() % 2);
    const std::uint32_t base = bases[random() % 5];
    // The base 0x280000 is paired with the array size used by the high window test; the other
    // bases take 0x200000 bytes.
    const std::uint32_t size = base == 0x280000 ? 0x180000 : 0x200000;
    const std::uint32_t offset = static_cast<std::uint32_t>(random() % size);
    SCOPED_TRACE("bank " + std::to_string(bank) + " base 0x" + Hex(base, 8) + " offset 0x" +
                 Hex(offset, 8));
    PrepareImage(base, size, FLASH_CF, 1, bank);
    sGlobalRun run;
    // A range of one byte cannot cross a boundary between runs, so exactly one run must come back,
    // even for an offset that no global address reaches.
    ASSERT_EQ(ListGlobalRuns(testCheck.settings, offset, offset + 1, &run), 1u);
    EXPECT_EQ(run.start, offset);
    EXPECT_EQ(run.end, offset + 1);
    if (run.lines == LINES_NONE) {
      // Only bank 1 below 0x40000 holds no global address.
      EXPECT_EQ(bank, 1);
      EXPECT_LT(std::uint64_t{base} + offset, 0x40000u);
      // Without a global address there is nothing to load back.
      continue;
    }
    ASSERT_EQ(run.globalEnd, run.globalStart + 1);
    const auto global = static_cast<std::uint32_t>(run.globalStart);
    EXPECT_EQ(OffsetOfStoredByte(global), offset);
    if (run.lines != LINES_ALL) {
      EXPECT_EQ(run.lines, bank == 0 ? LINES_EVEN : LINES_ODD);
      // Bit 4 is the parity of the 16-byte line: clear for bank 0, set for bank 1.
      EXPECT_EQ((global >> 4) & 1u, bank);
      PrepareImage(base, size, FLASH_CF, 1, bank);
      // The partner line is the other half of the same 32-byte pair: above for bank 0, below for
      // bank 1. Subtracting cannot underflow, as the odd lines start at 0x80010.
      EXPECT_EQ(OffsetOfStoredByte(bank == 0 ? global + 16 : global - 16), DROPPED);
    }
  }
}

TEST_F(SRecordLoader, LongestRecordsLoadExactly) {
  // With the largest count, 255, one byte goes to the checksum and 2, 3 or 4 to the address, which
  // leaves 252, 251 and 250 data bytes.
  const std::vector<std::uint8_t> s1Data = PatternBytes(252, 1);
  const std::vector<std::uint8_t> s2Data = PatternBytes(251, 2);
  const std::vector<std::uint8_t> s3Data = PatternBytes(250, 3);
  const std::string s1 = MakeRecord('1', 0x1000, s1Data);
  const std::string s2 = MakeRecord('2', 0x2000, s2Data);
  const std::string s3 = MakeRecord('3', 0x3000, s3Data);
  for (const std::string* record : {&s1, &s2, &s3}) {
    // All three types have the same length: type and count take 4 characters and 255 bytes take
    // 510, together 514. A smaller SRECORD_TOKEN_KEEP would cut valid records.
    ASSERT_EQ(record->size(), SRECORD_TOKEN_KEEP);
    ASSERT_EQ(record->substr(2, 2), "FF");
  }
  ByteMap expected = BytesAt(0x1000, s1Data);
  // merge keeps the entry already present when a key occurs twice, so this is right only because
  // the three address ranges do not overlap.
  expected.merge(BytesAt(0x2000, s2Data));
  expected.merge(BytesAt(0x3000, s3Data));

  PrepareImage(0, 0x10000);
  LoadToken(s1);
  LoadToken(s2);
  LoadToken(s3);
  EXPECT_TRUE(ImageHolds(expected));

  PrepareImage(0, 0x10000);
  // The same records through the tokenizer, ended by LF, by CR LF and by the end of the text.
  LoadText(s1 + "\n" + s2 + "\r\n" + s3);
  EXPECT_TRUE(ImageHolds(expected));
}

TEST_F(SRecordLoader, TooLongTokenIsCutAndItsRestIgnored) {
  const std::vector<std::uint8_t> data = PatternBytes(252, 4);
  const std::string record = MakeRecord('1', 0x1000, data);
  // Were the tail read as a token of its own, it would store 0xAB at 0x2000.
  const std::string tail = "S1042000AB00" + std::string(100, '0');
  // The tail follows the record with no whitespace between them, so both form one token, of which
  // the record alone fills the kept length. The short record on the next line shows that loading
  // resumes after the cut token.
  const std::string text = "  " + record + tail + "\nS1043000120000\n";
  ByteMap expected = BytesAt(0x1000, data);
  expected[0x3000] = 0x12;

  PrepareImage(0, 0x10000);
  LoadText(text);
  EXPECT_TRUE(ImageHolds(expected));
}

TEST_F(SRecordLoader, RecordLongerThanItsTokenStoresTheCompletePairs) {
  const std::vector<std::uint8_t> data = PatternBytes(252, 5);
  const std::string record = MakeRecord('1', 0x1000, data);
  const std::size_t length = 301;  // 8 header characters, 146 pairs and one spare character
  // The count still asks for 252 bytes, but 301 - 8 = 293 characters hold 146 pairs, and the spare
  // one must not become half a byte.
  const std::vector<std::uint8_t> stored(data.begin(), data.begin() + 146);

  PrepareImage(0, 0x10000);
  LoadText(record.substr(0, length) + " ");
  EXPECT_TRUE(ImageHolds(BytesAt(0x1000, stored)));

  // Characters past the given length are never read, even when they are hex digits.
  PrepareImage(0, 0x10000);
  // The buffer goes on with the rest of the record, so reading past the length would store a 147th
  // byte, at 0x1092.
  LoadSRecordToken(&testLoad, record.data(), length);
  EXPECT_TRUE(ImageHolds(BytesAt(0x1000, stored)));
}

// Text that exercises every token path: separators of each kind, runs of them, a NUL, the
// longest records, a token cut at the kept length and a last token with no line end that is
// shorter than its byte count asks.
std::string MixedText(ByteMap* expected) {
  // Returns the text and replaces *expected with the bytes it must leave. The addresses are far
  // enough apart that no record overlaps another, which the merges below rely on.
  const std::vector<std::uint8_t> longData = PatternBytes(250, 6);
  const std::vector<std::uint8_t> cutData = PatternBytes(252, 7);
  const std::string longRecord = MakeRecord('3', 0x4000, longData);
  const std::string cutRecord = MakeRecord('1', 0x5000, cutData);
  std::string text = "\r\n  S00600004844521B\r\n";
  text += MakeRecord('1', 0x1000, {0x01, 0x02, 0x03}) + "\t\t";
  text += longRecord + "\v";
  // The cut tail would store 0xAB at 0x6000 if it were read as a record; that address is missing
  // from the expected map on purpose.
  text += cutRecord + "S1046000AB00" + std::string(90, 'F') + "\f";
  // The literal is split because digits right after the NUL escape would join it as an octal
  // number, and the explicit length 13 keeps the string from ending at the NUL. The pair of NUL
  // and 3 gives 0xF3 at 0x1100.
  text += std::string(
      "S1041100\0"
      "300 ",
      13);
  text += MakeRecord('2', 0x2000, {0x21, 0x22}) + "\n\n";
  // The record at 0x7000 has no checksum. The last one asks for 13 bytes but holds two pairs and a
  // spare character, so it is complete only once the tokens are finished.
  text += "S5030004F8\r\nS1047000CD S1108000ABCDE";
  *expected = BytesAt(0x4000, longData);
  expected->merge(BytesAt(0x5000, cutData));
  expected->merge(ByteMap{{0x1000, 0x01},
                          {0x1001, 0x02},
                          {0x1002, 0x03},
                          {0x1100, 0xF3},
                          {0x2000, 0x21},
                          {0x2001, 0x22},
                          {0x7000, 0xCD},
                          {0x8000, 0xAB},
                          {0x8001, 0xCD}});
  return text;
}

TEST_F(SRecordLoader, ChunkBoundariesDoNotChangeTheImage) {
  ByteMap expected;
  const std::string text = MixedText(&expected);
  PrepareImage(0, 0x10000);
  LoadText(text);
  // The uncut load is checked against known bytes first; only then does equality with it show that
  // a cut load is right.
  ASSERT_TRUE(ImageHolds(expected));
  const std::vector<std::uint8_t> whole = ImageBytes();

  // Includes 0 and the full length, where one of the two chunks is empty, as well as cuts inside a
  // count, an address, a byte pair, CR LF and the ignored tail.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    PrepareImage(0, 0x10000);
    LoadText(text, {cut});
    ASSERT_EQ(ImageBytes(), whole) << "one cut at " << cut;
  }

  std::vector<std::size_t> everyCharacter;
  // Starts at 1 and stops before the end, so every chunk has exactly one character and none is
  // empty.
  for (std::size_t cut = 1; cut < text.size(); ++cut) everyCharacter.push_back(cut);
  PrepareImage(0, 0x10000);
  LoadText(text, everyCharacter);
  ASSERT_EQ(ImageBytes(), whole) << "one character a chunk";

  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> position(0, text.size());
  for (int trial = 0; trial < 300; ++trial) {
    // Between 1 and 12 cuts, so that a token may be spread over several chunks.
    std::vector<std::size_t> cuts(1 + static_cast<std::size_t>(trial % 12));
    for (std::size_t& cut : cuts) cut = position(random);
    // LoadText needs ascending cuts. Equal positions are kept and give empty chunks in the middle
    // of the text.
    std::sort(cuts.begin(), cuts.end());
    PrepareImage(0, 0x10000);
    LoadText(text, cuts);
    std::string where;
    for (std::size_t cut : cuts) where += " " + std::to_string(cut);
    ASSERT_EQ(ImageBytes(), whole) << "cuts at" << where;
  }
}

// A record file paired with the raw bytes it encodes; base is that of the image it is loaded into.
struct sFixtureRow {
  const char* recordFile;
  const char* binaryFile;
  std::uint32_t address;  // where the binary's first byte lies
  std::uint32_t base;
};

TEST_F(SRecordLoader, FilesWrittenByRealToolsLoadExactly) {
  const sFixtureRow rows[] = {
      {"a.s37", "a.bin", 0x47C00, 0x40000},   // srec_cat, S3, byte count 0xFF
      {"a.srec", "a.bin", 0x47C00, 0x40000},  // objcopy, S2
      {"b.s28", "b.bin", 0x1F800, 0},         // srec_cat, S2, byte count 0xFF, CR LF
      {"c.srec", "c.bin", 0x8000, 0},         // objcopy, S1
  };
  for (const sFixtureRow& row : rows) {
    SCOPED_TRACE(row.recordFile);
    const std::string dir = std::string(TOLVANE_TEST_DATA) + "/srecord/";
    const std::vector<std::uint8_t> binary = ReadBinary(dir + row.binaryFile);
    // ReadBinary gives an empty vector for a missing file, and the expectation built from it would
    // demand an erased image.
    ASSERT_GT(binary.size(), 1000u);
    // The data must contain 0xFF, so that the files also exercise the bytes that the loader leaves
    // out.
    ASSERT_NE(std::count(binary.begin(), binary.end(), 0xFF), 0);
    const std::string path = dir + row.recordFile;
    PrepareImage(row.base, 0x80000);
    ASSERT_TRUE(LoadSRecordFile(path.c_str(), &testLoad, 1).ok());
    EXPECT_TRUE(ImageHolds(BytesAt(row.address, binary)));
  }
}

// The words line of a report as printed: the line after the initializer's opening.
std::string ReportWords(const std::string& out) {
  const std::string opening = PlatformText("sMISR exp_MISR[]= {\n");
  const std::size_t begin = out.find(opening);
  // The whole output becomes the result, so the comparison in the caller fails and shows what was
  // printed instead.
  if (begin == std::string::npos) return "no initializer in: " + out;
  const std::size_t start = begin + opening.size();
  // The line is returned with its newline. If none follows, npos + 1 is 0 and subtracting start
  // wraps to a huge count, so substr returns the rest of the output.
  return out.substr(start, out.find('\n', start) + 1 - start);
}

// The line takes 61 characters and a terminating NUL, well within the buffer. The casts give the
// variadic call the unsigned type that %x reads.
std::string WordsLine(const sMISR& misr) {
  char line[80];
  std::snprintf(line, sizeof line, "{0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x}\n",
                static_cast<unsigned>(misr.word[0]), static_cast<unsigned>(misr.word[1]),
                static_cast<unsigned>(misr.word[2]), static_cast<unsigned>(misr.word[3]),
                static_cast<unsigned>(misr.word[4]));
  return line;
}

// The worked run of the manual with a real S-record file: a.bin lies from 0x47C00, so 3 KB of
// it fall in the selected low block [0x48000, 0x4C000) and the rest below it. The expected
// words come from an image filled straight from a.bin, without the loader.
TEST_F(SRecordLoader, WorkedRunWithRealFilesSignsTheirContent) {
  const std::string dir = std::string(TOLVANE_TEST_DATA) + "/srecord/";
  const std::vector<std::uint8_t> binary = ReadBinary(dir + "a.bin");
  ASSERT_EQ(binary.size(), 4096u);
  // -t df -m 220 -ea 327 -as 1 -ba 40000 -lo 2
  const auto prepareRun = [] {
    // Has to come first, because it resets the settings that the next lines fill in. The values
    // match the options passed to the program below.
    PrepareImage(0x40000, 0x80000);
    testCheck.settings.mcrValue = 0x220;
    testCheck.settings.lowSelect = 2;
    testCheck.settings.eccAlgorithm = ECC_327;
    testCheck.settings.addressSequence = SEQ_SEQUENTIAL;
  };
  prepareRun();
  // 0x47C00 less the base 0x40000 is offset 0x7C00. Of the 0x1000 bytes, 0x400 lie below the
  // selected block, which starts at offset 0x8000, and 0xC00 inside it.
  for (std::size_t k = 0; k < binary.size(); ++k) testImage[0x7C00 + k] = binary[k];
  sMISR expected{};
  EXPECT_TRUE(ComputeMisrs(&testCheck, &expected, testWorkspace).ok());
  const std::string expectedWords = WordsLine(expected);
  // Brings back an erased image with the same settings, so the two signatures differ only through
  // the content of a.bin.
  prepareRun();
  sMISR erased{};
  EXPECT_TRUE(ComputeMisrs(&testCheck, &erased, testWorkspace).ok());
  // If both lines were equal, the comparison below would also pass for a program that loaded
  // nothing.
  ASSERT_NE(expectedWords, WordsLine(erased));

  for (const char* file : {"a.s37", "a.srec"}) {
    SCOPED_TRACE(file);
    TempDir work;
    // Each file is copied under the same name into a directory of its own, so the command line
    // stays the same for the S3 and the S2 form.
    work.Write("Data.sx", ReadBinaryText(dir + file));
    const sProcessResult result =
        RunTolvane({"-t", "df", "-m", "220", "-ea", "327", "-as", "1", "-ba", "40000", "-lo", "2",
                    "-s", "Data.sx", "-o", "out.txt"},
                   work.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // Both record files must give the words of the image filled by hand, which ties the program's
    // loading and options to the direct call of ComputeMisrs.
    EXPECT_EQ(ReportWords(result.out), PlatformText(expectedWords));
    // The file named by -o has to hold the same text that went to standard output.
    EXPECT_EQ(work.Read("out.txt"), result.out);
  }
}

}  // namespace
