/*
 * Generates a fixed pseudo-random byte stream and writes it as S-records, Intel HEX or an ELF32
 * image. The three writers and WorstCaseByte take their content from RandomByte, so an array
 * filled in memory and an array loaded from one of the files hold the same 2 MB. The two record
 * formats are streamed line by line with a running checksum, while the ELF file is laid out whole
 * in memory and written at once. A writer returns false if opening, writing or closing fails, and
 * a failed write can leave a partial file behind.
 */
#include "worst_case_input.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t EXTRA_BASE = 0x10000000;
constexpr char HEADER_TEXT[] = "tolvane bench";

// splitmix64: a fixed sequence, the same on every machine.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One mixed 64-bit word serves eight neighbouring addresses, and the low three address bits pick
// the byte, lowest first. Address 10 takes bits 16 to 23 of Mix(1).
std::uint8_t RandomByte(std::uint32_t address) {
  return static_cast<std::uint8_t>(Mix(address >> 3) >> (8 * (address & 7)));
}

// One record with a correct checksum: type 0 or 3 with a 16- or 32-bit address.
bool WriteRecord(std::FILE* file, char type, std::uint32_t address, const std::uint8_t* data,
                 std::uint32_t count) {
  const unsigned addressBytes = type == '3' ? 4 : 2;
  // The count field covers address, data and the checksum byte itself: an S3 record with 32 data
  // bytes has 4 + 32 + 1 = 37, written as 25 in hex. The field has two digits, so the total must
  // stay within 255. The checksum includes the count, so the sum starts from it.
  unsigned sum = addressBytes + count + 1;
  if (std::fprintf(file, "S%c%02X", type, sum) < 0) return false;
  for (unsigned k = addressBytes; k-- > 0;) {
    const unsigned byte = (address >> (8 * k)) & 0xFF;
    sum += byte;
    if (std::fprintf(file, "%02X", byte) < 0) return false;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    sum += data[k];
    if (std::fprintf(file, "%02X", static_cast<unsigned>(data[k])) < 0) return false;
  }
  // The checksum is the ones' complement of the sum's low byte. For a record with count 5 and
  // otherwise zero bytes that is FA, as in the fixed S7 trailer below.
  return std::fprintf(file, "%02X\n", ~sum & 0xFF) >= 0;
}

bool WriteRandomRecords(std::FILE* file, std::uint32_t base, std::uint32_t size) {
  std::uint8_t data[WORST_CASE_RECORD_BYTES];
  // Only whole records are written, so a size that is no multiple of 32 is rounded up, and size 0
  // writes nothing and succeeds.
  for (std::uint32_t a = 0; a < size; a += WORST_CASE_RECORD_BYTES) {
    for (std::uint32_t k = 0; k < WORST_CASE_RECORD_BYTES; ++k) data[k] = RandomByte(base + a + k);
    if (!WriteRecord(file, '3', base + a, data, WORST_CASE_RECORD_BYTES)) return false;
  }
  return true;
}

}  // namespace

std::uint8_t WorstCaseByte(std::uint32_t offset) {
  return RandomByte(offset);
}

bool WriteWorstCaseSRecords(const char* path, std::uint32_t extraBytes) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  const auto* header = reinterpret_cast<const std::uint8_t*>(HEADER_TEXT);
  // The header record leaves out the string's terminating zero. The chain stops at the first part
  // that fails.
  bool ok = WriteRecord(file, '0', 0, header, sizeof HEADER_TEXT - 1) &&
            WriteRandomRecords(file, 0, WORST_CASE_ARRAY_SIZE) &&
            WriteRandomRecords(file, EXTRA_BASE, extraBytes) &&
            std::fputs("S70500000000FA\n", file) >= 0;
  // The file is closed first, whatever ok says, because buffered data may fail to reach the disk
  // only at this point.
  return std::fclose(file) == 0 && ok;
}

namespace {

bool WriteIntelHexRecord(std::FILE* file, unsigned type, unsigned offset, const std::uint8_t* data,
                         unsigned count) {
  // The offset enters the sum as two separate bytes, so it must fit in 16 bits; higher address
  // bits go into a type 4 record.
  unsigned sum = count + (offset >> 8) + (offset & 0xFF) + type;
  if (std::fprintf(file, ":%02X%04X%02X", count, offset, type) < 0) return false;
  for (unsigned k = 0; k < count; ++k) {
    sum += data[k];
    if (std::fprintf(file, "%02X", static_cast<unsigned>(data[k])) < 0) return false;
  }
  // Two's complement of the sum's low byte. The end record sums to 1 and gets FF; the outer mask
  // turns 0x100 into 00 when the low byte is zero.
  return std::fprintf(file, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF) >= 0;
}

// Little-endian fields of the ELF headers.
void Put(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value, unsigned width) {
  // Writes the lowest byte first whatever the host's byte order. The vector does not grow, so the
  // field must lie inside it.
  for (unsigned k = 0; k < width; ++k)
    (*bytes)[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

}  // namespace

bool WriteWorstCaseIntelHex(const char* path) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  bool ok = true;
  std::uint8_t data[WORST_CASE_RECORD_BYTES];
  for (std::uint32_t a = 0; ok && a < WORST_CASE_ARRAY_SIZE; a += WORST_CASE_RECORD_BYTES) {
    // A type 4 record sets the upper 16 address bits for the data records after it: at 0x10000 its
    // bytes are 00 01. Since 32 divides 64 KB, no data record crosses such a boundary.
    if (a % 0x10000 == 0) {
      const std::uint8_t upper[2] = {static_cast<std::uint8_t>(a >> 24),
                                     static_cast<std::uint8_t>(a >> 16)};
      ok = WriteIntelHexRecord(file, 4, 0, upper, 2);
    }
    for (std::uint32_t k = 0; k < WORST_CASE_RECORD_BYTES; ++k) data[k] = RandomByte(a + k);
    ok = ok && WriteIntelHexRecord(file, 0, a & 0xFFFF, data, WORST_CASE_RECORD_BYTES);
  }
  ok = ok && WriteIntelHexRecord(file, 1, 0, nullptr, 0);
  return std::fclose(file) == 0 && ok;
}

bool WriteWorstCaseElf(const char* path) {
  constexpr std::uint32_t HEADER = 52, PROGRAM_HEADER = 32, SECTION_HEADER = 40;
  constexpr std::uint32_t DATA = 0x100;  // file offset of the section's bytes
  // Section names are given as offsets into this table: 0 is the empty name, ".text" starts at 1
  // and ".shstrtab" at 7.
  constexpr char NAMES[] = "\0.text\0.shstrtab";
  const std::uint32_t names = DATA + WORST_CASE_ARRAY_SIZE;
  // Rounds the end of the names up to a multiple of 4 for the section headers: 0x200100 + 17 =
  // 0x200111 becomes 0x200114.
  const std::uint32_t sections = (names + sizeof NAMES + 3) & ~3u;
  // Fields not set below stay zero on purpose: the load address, the entry point and the whole of
  // section header 0, which ELF reserves as the null section.
  std::vector<std::uint8_t> bytes(sections + 3 * SECTION_HEADER, 0);
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};  // ELF32, little-endian
  std::memcpy(bytes.data(), ident, sizeof ident);
  Put(&bytes, 16, 2, 2);   // e_type: executable
  Put(&bytes, 18, 20, 2);  // e_machine: PowerPC
  Put(&bytes, 20, 1, 4);   // e_version
  Put(&bytes, 28, HEADER, 4);
  Put(&bytes, 32, sections, 4);
  Put(&bytes, 40, HEADER, 2);
  Put(&bytes, 42, PROGRAM_HEADER, 2);
  Put(&bytes, 44, 1, 2);
  Put(&bytes, 46, SECTION_HEADER, 2);
  Put(&bytes, 48, 3, 2);
  Put(&bytes, 50, 2, 2);  // e_shstrndx
  const std::uint32_t program = HEADER;
  Put(&bytes, program + 0, 1, 4);  // PT_LOAD
  Put(&bytes, program + 4, DATA, 4);
  Put(&bytes, program + 16, WORST_CASE_ARRAY_SIZE, 4);  // p_filesz
  Put(&bytes, program + 20, WORST_CASE_ARRAY_SIZE, 4);  // p_memsz
  Put(&bytes, program + 24, 5, 4);                      // read, execute
  Put(&bytes, program + 28, 16, 4);
  for (std::uint32_t k = 0; k < WORST_CASE_ARRAY_SIZE; ++k) bytes[DATA + k] = RandomByte(k);
  std::memcpy(bytes.data() + names, NAMES, sizeof NAMES);
  // Skips the null section header, so .text has index 1 and the name table index 2, matching
  // e_shstrndx above.
  const std::uint32_t text = sections + SECTION_HEADER;
  Put(&bytes, text + 0, 1, 4);  // ".text"
  Put(&bytes, text + 4, 1, 4);  // SHT_PROGBITS
  Put(&bytes, text + 8, 6, 4);  // alloc, execute
  Put(&bytes, text + 16, DATA, 4);
  Put(&bytes, text + 20, WORST_CASE_ARRAY_SIZE, 4);
  Put(&bytes, text + 32, 16, 4);
  const std::uint32_t strings = text + SECTION_HEADER;
  Put(&bytes, strings + 0, 7, 4);  // ".shstrtab"
  Put(&bytes, strings + 4, 3, 4);  // SHT_STRTAB
  Put(&bytes, strings + 16, names, 4);
  Put(&bytes, strings + 20, sizeof NAMES, 4);
  Put(&bytes, strings + 32, 1, 4);
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}
