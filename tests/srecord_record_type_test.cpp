// The record type of an S-record is its second character, whatever its first: the loader's run
// loop and its token path both read it there, for lines whose first character is the letter S,
// a digit (a type digit of its own among them) or any other character.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "support/process.h"
#include "support/test_check.h"

namespace {

constexpr std::uint32_t ARRAY_SIZE = 0x20000;

// A data record of the type digit with first as its first character and a right checksum.
std::string Record(char first, char type, std::uint32_t address,
                   const std::vector<std::uint8_t>& data) {
  const int addressBytes = type - '0' + 1;
  const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
  unsigned sum = count;
  std::string record =
      std::string(1, first) + type + Hex(count, 2) + Hex(address, 2 * addressBytes);
  for (int i = 0; i < addressBytes; ++i) sum += (address >> (8 * i)) & 0xFF;
  for (std::uint8_t byte : data) {
    record += Hex(byte, 2);
    sum += byte;
  }
  return record + Hex(~sum & 0xFF, 2);
}

std::vector<std::uint8_t> Image() {
  return std::vector<std::uint8_t>(testImage, testImage + ARRAY_SIZE);
}

void PrepareImage() {
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_DF;
  testCheck.settings.effectiveBase = 0;
  testCheck.settings.arraySize = ARRAY_SIZE;
  CreateTestImage(ARRAY_SIZE);
}

TEST(SRecordRecordType, RunLoopAndTokenPathReadItFromTheSecondCharacter) {
  // Records of 32 and 16 data bytes from 16-byte boundaries take the run loop; 20 bytes the
  // general record path. Twelve records a file, so that runs of one shape form.
  for (const char first : {'S', 's', '0', '1', '2', '3', '4', '9', 'X', '#'}) {
    for (const char type : {'1', '2', '3'}) {
      for (const std::uint32_t size : {32u, 16u, 20u}) {
        SCOPED_TRACE(std::string("first ") + first + ", type " + type + ", " +
                     std::to_string(size) + " bytes");
        std::vector<std::uint8_t> expected(ARRAY_SIZE, 0xFF);
        std::string file;
        std::vector<std::string> tokens;
        for (std::uint32_t r = 0; r < 12; ++r) {
          const std::uint32_t address = 0x1000 + r * size;
          std::vector<std::uint8_t> data(size);
          for (std::uint32_t k = 0; k < size; ++k) {
            data[k] = static_cast<std::uint8_t>(r * 37 + k * 11 + (type - '0'));
            if (data[k] != 0xFF) expected[address + k] = data[k];
          }
          tokens.push_back(Record(first, type, address, data));
          file += tokens.back() + "\n";
        }

        PrepareImage();
        LoadSRecordChunk(&testLoad, file.data(), file.size());
        FinishSRecordTokens(&testLoad);
        EXPECT_EQ(Image(), expected) << "run loop";

        PrepareImage();
        for (const std::string& token : tokens)
          LoadSRecordToken(&testLoad, token.data(), token.size());
        EXPECT_EQ(Image(), expected) << "token path";
      }
    }
  }
  testImages.Release();
}

}  // namespace
