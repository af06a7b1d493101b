// The run's address mapping of single data bytes, and the totals that the loader counts: the
// line path of the loader must agree with the mapping byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "support/process.h"
#include "support/test_check.h"

namespace {

// Bytes allocated past the array end; a store beyond the array shows up in them.
constexpr std::uint32_t GUARD = 64;

struct sMapping {
  const char* name;
  std::uint8_t flashType;
  std::uint8_t interleaved;
  std::uint8_t bankIndex;
  std::uint32_t effectiveBase;
  std::uint32_t arraySize;
};

const sMapping MAPPINGS[] = {
    {"general, base 0x40000", FLASH_DF, 0, 0, 0x40000, 0x80000},
    {"general, base off the line grid", FLASH_CF, 0, 1, 0x40008, 0x20000},
    {"C Flash interleaved, bank 0", FLASH_CF, 1, 0, 0, 0x200000},
    {"C Flash interleaved, bank 1", FLASH_CF, 1, 1, 0, 0x200000},
    {"D Flash ignores the interleave flag", FLASH_DF, 1, 1, 0, 0x200000},
    {"high window, interleaved bank 1", FLASH_CF, 1, 1, 0x280000, 0x180000},
    {"high window", FLASH_DFO, 0, 0, 0x280000, 0x180000},
    {"array at the top of the address space", FLASH_DF, 0, 0, 0xFFFF0008, 0x10000},
};

void Prepare(const sMapping& mapping) {
  testCheck = sCheck{};
  testCheck.settings.flashType = mapping.flashType;
  testCheck.settings.interleaved = mapping.interleaved;
  testCheck.settings.bankIndex = mapping.bankIndex;
  testCheck.settings.effectiveBase = mapping.effectiveBase;
  testCheck.settings.arraySize = mapping.arraySize;
  CreateTestImage(mapping.arraySize + GUARD);
  StartImageLoad(&testLoad, testCheck.settings, testImage);
}

std::string Fate(std::uint32_t address) {
  std::uint32_t offset = 0xDEADBEEF;
  switch (MapDataByteAddress(testCheck.settings, address, &offset)) {
    case ADDRESS_IN_IMAGE: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(offset));
      return text;
    }
    case ADDRESS_OUTSIDE_ARRAY:
      return "outside";
    case ADDRESS_OTHER_BANK:
      return "other bank";
  }
  return "?";
}

class AddressMapping : public ::testing::Test {
 protected:
  void TearDown() override {
    testImages.Release();
    testCheck = sCheck{};
  }
};

// The interleaved banks and the high window, with their worked addresses.
TEST_F(AddressMapping, KnownAddresses) {
  struct sRow {
    std::size_t mapping;
    std::uint32_t address;
    const char* fate;
  };
  const sRow rows[] = {
      {2, 0x3FFFF, "0x3FFFF"},   {3, 0x3FFFF, "other bank"}, {2, 0x40000, "other bank"},
      {3, 0x40000, "0x40000"},   {3, 0x7FFFF, "0x7FFFF"},    {2, 0x80000, "0x40000"},
      {2, 0x8000F, "0x4000F"},   {3, 0x8000F, "other bank"}, {3, 0x80010, "0x80000"},
      {2, 0x80020, "0x40010"},   {3, 0x80035, "0x80015"},    {2, 0x100000, "0x80000"},
      {3, 0x100010, "0xC0000"},  {3, 0x17FFFF, "0xFFFFF"},   {2, 0x17FFFF, "other bank"},
      {4, 0x80010, "0x80010"},   {6, 0x17FFFF, "outside"},   {6, 0x180000, "0x80000"},
      {6, 0x27FFFF, "0x17FFFF"}, {6, 0x280000, "0x0"},       {6, 0x2FFFFF, "0x7FFFF"},
      {6, 0x300000, "0x80000"},  {6, 0x3FFFFF, "0x17FFFF"},  {6, 0x480000, "outside"},
      {0, 0x3FFFF, "outside"},   {0, 0x40000, "0x0"},        {0, 0xBFFFF, "0x7FFFF"},
      {0, 0xC0000, "outside"},   {1, 0x40007, "outside"},    {1, 0x40008, "0x0"},
      {7, 0xFFFFFFFF, "0xFFF7"}, {7, 0x0, "outside"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(std::string(MAPPINGS[row.mapping].name) + " " + std::to_string(row.address));
    Prepare(MAPPINGS[row.mapping]);
    EXPECT_EQ(Fate(row.address), row.fate);
    testImages.Release();
  }
}

// StoreImageByte takes an address after the bank mapping: where there is none, it writes a
// byte where MapDataByteAddress puts it, and nowhere when that is outside the array.
TEST_F(AddressMapping, StoreImageByteWritesWhereTheMappingSays) {
  for (const sMapping& mapping : MAPPINGS) {
    if (mapping.flashType == FLASH_CF && mapping.interleaved == 1) continue;
    SCOPED_TRACE(mapping.name);
    Prepare(mapping);
    const std::uint32_t end = mapping.effectiveBase + mapping.arraySize;
    for (std::uint32_t edge : {mapping.effectiveBase, end, 0x180000u, 0x280000u, 0x300000u}) {
      for (std::uint32_t address = edge - 2; address != edge + 2; ++address) {
        SCOPED_TRACE(address);
        const std::uint32_t size = mapping.arraySize + GUARD;
        std::vector<std::uint8_t> before(testImage, testImage + size);
        std::uint32_t offset = 0;
        if (MapDataByteAddress(testCheck.settings, address, &offset) == ADDRESS_IN_IMAGE)
          before[offset] = 0x5A;
        StoreImageByte(&testLoad, address, 0x5A);
        EXPECT_EQ(std::vector<std::uint8_t>(testImage, testImage + size), before);
      }
    }
    testImages.Release();
  }
}

std::string S3Record(std::uint32_t address, const std::vector<std::uint8_t>& data) {
  std::string record = "S3" + Hex(static_cast<std::uint32_t>(data.size() + 5), 2) + Hex(address, 8);
  for (std::uint8_t byte : data) record += Hex(byte, 2);
  return record + "00";  // the checksum is never read
}

// Random records around every edge of every mapping: the image receives exactly the bytes
// that the mapping puts into it, 0xFF never overwriting, and the totals count every byte by
// its fate, whatever its value.
TEST_F(AddressMapping, LoaderStoresAndCountsByTheMapping) {
  std::mt19937 random(2026);
  for (const sMapping& mapping : MAPPINGS) {
    SCOPED_TRACE(mapping.name);
    Prepare(mapping);
    const std::uint32_t base = mapping.effectiveBase;
    const std::uint32_t edges[] = {
        0,         0x40000,  0x80000,  0x100000, 0x180000,
        0x280000,  0x300000, 0x400000, base,     base + mapping.arraySize,
        0xFFFFFFF0};
    std::vector<std::uint8_t> expected(mapping.arraySize + GUARD, 0xFF);  // the guard too
    sLoadTotals want{};
    for (int r = 0; r < 600; ++r) {
      const std::uint32_t address = edges[random() % std::size(edges)] + (random() % 96) - 48;
      std::vector<std::uint8_t> data(1 + random() % 40);
      for (std::uint8_t& byte : data) byte = random() % 4 == 0 ? 0xFF : random() & 0xFF;
      const std::string record = S3Record(address, data);
      LoadSRecordToken(&testLoad, record.data(), record.size());
      ++want.dataRecords;
      for (std::size_t k = 0; k < data.size(); ++k) {
        std::uint32_t offset = 0;
        const AddressFate fate = MapDataByteAddress(
            testCheck.settings, address + static_cast<std::uint32_t>(k), &offset);
        ++want.dataBytes;
        if (fate == ADDRESS_OUTSIDE_ARRAY) ++want.outsideArray;
        if (fate == ADDRESS_OTHER_BANK) ++want.otherBank;
        if (fate == ADDRESS_IN_IMAGE && data[k] != 0xFF) expected[offset] = data[k];
      }
    }
    EXPECT_EQ(std::vector<std::uint8_t>(testImage, testImage + expected.size()), expected);
    EXPECT_EQ(testLoad.totals.dataRecords, want.dataRecords);
    EXPECT_EQ(testLoad.totals.dataBytes, want.dataBytes);
    EXPECT_EQ(testLoad.totals.outsideArray, want.outsideArray);
    EXPECT_EQ(testLoad.totals.otherBank, want.otherBank);
    EXPECT_GT(want.outsideArray, 0u);
    testImages.Release();
  }
}

// Which tokens count as data records, and how many data bytes the loader reads from them.
TEST_F(AddressMapping, RecordsAndBytesAsTheLoaderReadsThem) {
  struct sRow {
    const char* token;
    std::uint64_t records;
    std::uint64_t bytes;
  };
  const sRow rows[] = {
      {"S1070000ABCDEF0072", 1, 4},
      {"s2080000001122334455", 1, 4},                 // a lower-case s
      {"X30900000000FFFFFFFF00", 1, 4},               // any first character; 0xFF bytes count
      {"S1030000FC", 0, 0},                           // no data byte
      {"S1G70000ABCDEF00", 0, 0},                     // a non-digit first count character
      {"S11G0000AABBCCDDEEFF00112233445566", 1, 12},  // 1 and G: 16 - 1 - 3
      {"S1130000AB", 1, 1},                           // the token holds one complete pair
      {"S1130000A", 0, 0},                            // and here none
      {"S00600004844521B", 0, 0},
      {"S5030001FB", 0, 0},
      {"S9030000FC", 0, 0},
      {"S", 0, 0},
  };
  Prepare(MAPPINGS[0]);
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.token);
    StartImageLoad(&testLoad, testCheck.settings, testImage);
    LoadSRecordToken(&testLoad, row.token, std::string(row.token).size());
    EXPECT_EQ(testLoad.totals.dataRecords, row.records);
    EXPECT_EQ(testLoad.totals.dataBytes, row.bytes);
    // Address 0 lies below the array at 0x40000.
    EXPECT_EQ(testLoad.totals.outsideArray, row.bytes);
    EXPECT_EQ(testLoad.totals.otherBank, 0u);
  }
}

}  // namespace
