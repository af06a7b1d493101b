// Every data byte that an input file gives, kept by global address when the run writes them
// again as S-records (the patched file of an input that is not an S-record file).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

inline constexpr std::uint32_t LOADED_PAGE_SIZE = 0x1000;

struct sLoadedPage {
  std::uint8_t byte[LOADED_PAGE_SIZE];
  bool held[LOADED_PAGE_SIZE];  // the file gives this byte
};

// The bytes by page, pages by the global address of their first byte.
struct sLoadedBytes {
  std::map<std::uint32_t, std::unique_ptr<sLoadedPage>> pages;
};

// Adds count bytes from the global address on (not past 0xFFFFFFFF) by the image rule: a byte
// of 0xFF never replaces another byte; any other byte replaces what an earlier record gave.
void AddLoadedBytes(sLoadedBytes* loaded, std::uint32_t address, const std::uint8_t* bytes,
                    std::uint32_t count);
