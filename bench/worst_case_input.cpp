#include "worst_case_input.h"

#include <cstdio>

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

std::uint8_t RandomByte(std::uint32_t address) {
  return static_cast<std::uint8_t>(Mix(address >> 3) >> (8 * (address & 7)));
}

// One record with a correct checksum: type 0 or 3 with a 16- or 32-bit address.
bool WriteRecord(std::FILE* file, char type, std::uint32_t address, const std::uint8_t* data,
                 std::uint32_t count) {
  const unsigned addressBytes = type == '3' ? 4 : 2;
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
  return std::fprintf(file, "%02X\n", ~sum & 0xFF) >= 0;
}

bool WriteRandomRecords(std::FILE* file, std::uint32_t base, std::uint32_t size) {
  std::uint8_t data[WORST_CASE_RECORD_BYTES];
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
  bool ok = WriteRecord(file, '0', 0, header, sizeof HEADER_TEXT - 1) &&
            WriteRandomRecords(file, 0, WORST_CASE_ARRAY_SIZE) &&
            WriteRandomRecords(file, EXTRA_BASE, extraBytes) &&
            std::fputs("S70500000000FA\n", file) >= 0;
  return std::fclose(file) == 0 && ok;
}
