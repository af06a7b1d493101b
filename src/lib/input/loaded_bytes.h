// Every data byte that an input file gives, kept by global address when the run writes them
// again as S-records (the patched file of an input that is not an S-record file).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

inline constexpr std::uint32_t LOADED_PAGE_SIZE = 0x1000;

// The bytes of one page, and which of them the file gives: a page that the file gives whole
// (a binary file, the inside of a section) keeps no more than its bytes.
struct sLoadedPage {
  std::uint8_t byte[LOADED_PAGE_SIZE];
  std::unique_ptr<std::uint64_t[]> partial;  // a bit for each byte given; null: all of them

  bool Holds(std::uint32_t k) const { return !partial || ((partial[k / 64] >> (k % 64)) & 1) != 0; }
  void Hold(std::uint32_t k) {
    if (partial) partial[k / 64] |= std::uint64_t{1} << (k % 64);
  }
};

// A page of which the file gives no byte yet.
std::unique_ptr<sLoadedPage> NewLoadedPage();

// Drops the bits of a page once every byte of it is given.
void ForgetWholePageBits(sLoadedPage* page);

// The bytes by page, pages by the global address of their first byte.
struct sLoadedBytes {
  std::map<std::uint32_t, std::unique_ptr<sLoadedPage>> pages;
};

// Adds count bytes from the global address on (not past 0xFFFFFFFF) by the image rule: a byte
// of 0xFF never replaces another byte; any other byte replaces what an earlier record gave.
void AddLoadedBytes(sLoadedBytes* loaded, std::uint32_t address, const std::uint8_t* bytes,
                    std::uint32_t count);
