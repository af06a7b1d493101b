#include "lib/input/loaded_bytes.h"

#include <cstring>

namespace {

constexpr std::uint32_t PAGE_WORDS = LOADED_PAGE_SIZE / 64;

}  // namespace

std::unique_ptr<sLoadedPage> NewLoadedPage() {
  auto page = std::make_unique<sLoadedPage>();
  page->partial = std::make_unique<std::uint64_t[]>(PAGE_WORDS);  // zero: no byte given
  return page;
}

void ForgetWholePageBits(sLoadedPage* page) {
  if (!page->partial) return;
  for (std::uint32_t w = 0; w < PAGE_WORDS; ++w) {
    if (page->partial[w] != ~std::uint64_t{0}) return;
  }
  page->partial.reset();
}

void AddLoadedBytes(sLoadedBytes* loaded, std::uint32_t address, const std::uint8_t* bytes,
                    std::uint32_t count) {
  while (count > 0) {
    const std::uint32_t pageStart = address & ~(LOADED_PAGE_SIZE - 1);
    const std::uint32_t within = address - pageStart;
    const std::uint32_t room = LOADED_PAGE_SIZE - within;
    const std::uint32_t run = count < room ? count : room;
    std::unique_ptr<sLoadedPage>& page = loaded->pages[pageStart];
    if (!page && run == LOADED_PAGE_SIZE) {
      // Given whole at once: no bits to keep.
      page = std::make_unique<sLoadedPage>();
      std::memcpy(page->byte, bytes, LOADED_PAGE_SIZE);
    } else {
      if (!page) page = NewLoadedPage();
      for (std::uint32_t k = 0; k < run; ++k) {
        const std::uint32_t at = within + k;
        if (bytes[k] != 0xFF || !page->Holds(at)) page->byte[at] = bytes[k];
        page->Hold(at);
      }
      ForgetWholePageBits(page.get());
    }
    address += run;
    bytes += run;
    count -= run;
  }
}
