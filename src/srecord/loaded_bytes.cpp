/*
 * Merges runs of bytes into a sparse map of pages, cutting each run at page boundaries.
 */
#include "srecord/loaded_bytes.h"

void AddLoadedBytes(sLoadedBytes* loaded, std::uint32_t address, const std::uint8_t* bytes,
                    std::uint32_t count) {
  while (count > 0) {
    const std::uint32_t pageStart = address & ~(LOADED_PAGE_SIZE - 1);
    const std::uint32_t within = address - pageStart;
    const std::uint32_t room = LOADED_PAGE_SIZE - within;
    // Four bytes from 0x1FFE split into two for page 0x1000 and two for 0x2000.
    const std::uint32_t run = count < room ? count : room;
    std::unique_ptr<sLoadedPage>& page = loaded->pages[pageStart];
    if (!page) page = std::make_unique<sLoadedPage>();
    for (std::uint32_t k = 0; k < run; ++k) {
      const std::uint32_t at = within + k;
      // New pages start zeroed, so an address's first 0xFF must still be written.
      if (bytes[k] != 0xFF || !page->held[at]) page->byte[at] = bytes[k];
      page->held[at] = true;
    }
    address += run;
    bytes += run;
    count -= run;
  }
}
