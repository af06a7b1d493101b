// The S-record loader over any byte stream, fed in input-chosen chunks, with the settings that
// change its path taken from the first input bytes. The image is exactly arraySize heap bytes,
// so AddressSanitizer catches any write outside it, and the loaded image is compared byte for
// byte with an independent reading of the record rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../support/test_check.h"
#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"

namespace {

// Input header, before the file text:
//   0      bits 0-1 flash type (3 is C Flash too), bit 2 interleave, bit 3 bank index,
//          bit 7 set: bits 4-6 are the SIZE field of a real array (7 is refused by the tool:
//          a small array then); bit 7 clear: a small array of the size in bytes 8-9
//   1      effective base choice
//   2-5    a 32-bit value for the base choices
//   6      chunk size; 0: two chunks split at byte 7 / 256 of the text
//   7      split point
//   8-9    small array size - 1 (low 14 bits)
constexpr std::size_t HEADER_SIZE = 10;

struct sReference {
  std::vector<std::uint8_t> image;
  std::uint32_t base;
  std::uint8_t flashType;
  std::uint8_t interleaved;
  std::uint8_t bank;
};

int Nibble(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void ReferenceStore(sReference& ref, std::uint32_t target, std::uint8_t byte) {
  std::uint64_t t = target;
  if (ref.base == 0x280000 && t >= 0x180000 && t < 0x280000) t += 0x180000;
  if (t >= ref.base && t < std::uint64_t{ref.base} + ref.image.size()) {
    ref.image[static_cast<std::size_t>(t - ref.base)] = byte;
  }
}

void ReferenceMap(sReference& ref, std::uint32_t a, std::uint8_t byte) {
  if (ref.flashType != FLASH_CF || ref.interleaved != 1) {
    ReferenceStore(ref, a, byte);
    return;
  }
  if (a < 0x40000) {
    if (ref.bank == 0) ReferenceStore(ref, a, byte);
  } else if (a < 0x80000) {
    if (ref.bank == 1) ReferenceStore(ref, a, byte);
  } else {
    const std::uint32_t d = a - 0x80000;
    const std::uint32_t line = d >> 5;
    const std::uint32_t within = d & 0xF;
    if (((d >> 4) & 1) == 0) {
      if (ref.bank == 0) ReferenceStore(ref, 0x40000 + line * 16 + within, byte);
    } else {
      if (ref.bank == 1) ReferenceStore(ref, 0x80000 + line * 16 + within, byte);
    }
  }
}

void ReferenceToken(sReference& ref, const std::string& token) {
  if (token.size() < 2) return;
  std::size_t addressDigits = 0;
  if (token[1] == '1') addressDigits = 4;
  if (token[1] == '2') addressDigits = 6;
  if (token[1] == '3') addressDigits = 8;
  if (addressDigits == 0) return;
  const std::size_t dataStart = 4 + addressDigits;
  if (token.size() < dataStart) return;  // no data character lies inside the token
  const long count = 16L * Nibble(static_cast<unsigned char>(token[2])) +
                     Nibble(static_cast<unsigned char>(token[3]));
  const long n = count - static_cast<long>(addressDigits / 2) - 1;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < addressDigits; ++i) {
    const std::size_t place = addressDigits - 1 - i;
    sum += static_cast<std::int64_t>(Nibble(static_cast<unsigned char>(token[4 + i]))) *
           (std::int64_t{1} << (4 * place));
  }
  const std::uint32_t address = static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum));
  for (long k = 0; k < n; ++k) {
    const std::size_t high = dataStart + 2 * static_cast<std::size_t>(k);
    if (high + 1 >= token.size()) break;  // both characters of the byte must lie in the token
    const int hi = Nibble(static_cast<unsigned char>(token[high]));
    const int lo = Nibble(static_cast<unsigned char>(token[high + 1]));
    std::uint8_t byte;
    if (lo < 0) {
      byte = 0xFF;
    } else if (hi < 0) {
      byte = static_cast<std::uint8_t>(0xF0 | lo);
    } else {
      byte = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    if (byte == 0xFF) continue;
    ReferenceMap(ref, address + static_cast<std::uint32_t>(k), byte);
  }
}

bool IsBlank(char c) {
  return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0';
}

void ReferenceLoad(sReference& ref, const char* text, std::size_t size) {
  std::string token;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || IsBlank(text[i])) {
      if (!token.empty()) ReferenceToken(ref, token);
      token.clear();
    } else {
      token.push_back(text[i]);
    }
  }
}

std::uint32_t ChooseBase(std::uint8_t choice, std::uint32_t value) {
  switch (choice % 8) {
    case 0:
      return value;
    case 1:
      return 0x280000;
    case 2:
      return 0xFFFFFFFFu - (value & 0xFFFFF);  // the image reaches to the top of the space
    case 3:
      return 0;
    case 4:
      return 0x40000;
    case 5:
      return value & 0x3FFFF0;
    case 6:
      return 0x80000;
    default:
      return 0x100000;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < HEADER_SIZE) return 0;
  const std::uint8_t flags = data[0];
  const std::uint8_t flashType = (flags & 3) == 3 ? FLASH_CF : (flags & 3);
  const unsigned sizeField = (flags >> 4) & 7;
  const std::uint32_t value = static_cast<std::uint32_t>(data[2]) << 24 |
                              static_cast<std::uint32_t>(data[3]) << 16 |
                              static_cast<std::uint32_t>(data[4]) << 8 | data[5];
  // Small arrays are most inputs: a full-size image costs more to set up than to load.
  const bool realSize = (flags & 0x80) != 0 && sizeField != 7;
  const std::uint32_t arraySize =
      realSize ? ArraySizeForSizeField(sizeField)
               : 1 + ((static_cast<std::uint32_t>(data[8]) << 8 | data[9]) & 0x3FFF);

  testCheck = sCheck{};
  testCheck.settings.flashType = flashType;
  testCheck.settings.interleaved = (flags >> 2) & 1;
  testCheck.settings.bankIndex = (flags >> 3) & 1;
  testCheck.settings.effectiveBase = ChooseBase(data[1], value);
  testCheck.settings.arraySize = arraySize;
  CreateTestImage(arraySize);
  const sCheckSettings before = testCheck.settings;

  const char* text = reinterpret_cast<const char*>(data + HEADER_SIZE);
  const std::size_t textSize = size - HEADER_SIZE;
  if (data[6] == 0) {
    const std::size_t split = textSize * data[7] / 256;
    LoadSRecordChunk(&testLoad, text, split);
    LoadSRecordChunk(&testLoad, text + split, textSize - split);
  } else {
    for (std::size_t at = 0; at < textSize; at += data[6]) {
      const std::size_t left = textSize - at;
      LoadSRecordChunk(&testLoad, text + at, left < data[6] ? left : data[6]);
    }
  }
  FinishSRecordTokens(&testLoad);

  if (before.flashType != testCheck.settings.flashType ||
      before.interleaved != testCheck.settings.interleaved ||
      before.bankIndex != testCheck.settings.bankIndex ||
      before.effectiveBase != testCheck.settings.effectiveBase ||
      before.arraySize != testCheck.settings.arraySize) {
    std::fprintf(stderr, "the loader changed the run settings\n");
    std::abort();
  }
  // Kept from input to input: a fresh 2 MB buffer each time would cost more than the load.
  static sReference ref;
  ref.image.assign(arraySize, 0xFF);
  ref.base = testCheck.settings.effectiveBase;
  ref.flashType = flashType;
  ref.interleaved = testCheck.settings.interleaved;
  ref.bank = testCheck.settings.bankIndex;
  ReferenceLoad(ref, text, textSize);
  if (std::memcmp(testImage, ref.image.data(), arraySize) != 0) {
    std::uint32_t k = 0;
    while (testImage[k] == ref.image[k]) ++k;
    std::fprintf(stderr, "image offset 0x%x holds 0x%02x, expected 0x%02x\n",
                 static_cast<unsigned>(k), testImage[k], ref.image[k]);
    std::abort();
  }
  testImages.Release();
  return 0;
}
