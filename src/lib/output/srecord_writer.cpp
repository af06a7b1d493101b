#include "lib/output/srecord_writer.h"

#include <string>

namespace {

void AppendHexByte(std::string* text, unsigned byte, unsigned* sum) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  text->push_back(DIGITS[(byte >> 4) & 15]);
  text->push_back(DIGITS[byte & 15]);
  *sum += byte & 0xFF;
}

void AppendRecord(std::string* text, char type, std::uint32_t address, unsigned addressBytes,
                  const std::uint8_t* data, std::size_t count, const char* lineEnd) {
  unsigned sum = 0;
  text->push_back('S');
  text->push_back(type);
  AppendHexByte(text, static_cast<unsigned>(addressBytes + count + 1), &sum);
  for (unsigned k = addressBytes; k-- > 0;) AppendHexByte(text, address >> (8 * k), &sum);
  for (std::size_t k = 0; k < count; ++k) AppendHexByte(text, data[k], &sum);
  unsigned ignored = 0;
  AppendHexByte(text, ~sum & 0xFF, &ignored);
  *text += lineEnd;
}

}  // namespace

bool StreamLoadedSRecords(const sLoadedBytes& loaded, std::uint32_t entryAddress,
                          std::uint32_t slotAddress, const std::uint8_t* slot, std::size_t slotSize,
                          const char* lineEnd, const Sink& sink) {
  // The slot as pages of its own, laid over the loaded ones.
  sLoadedBytes slotBytes;
  for (std::size_t s = 0; s < slotSize; ++s) {
    const std::uint32_t address = slotAddress + static_cast<std::uint32_t>(s);
    std::unique_ptr<sLoadedPage>& page = slotBytes.pages[address & ~(LOADED_PAGE_SIZE - 1)];
    if (!page) page = NewLoadedPage();
    page->byte[address & (LOADED_PAGE_SIZE - 1)] = slot[s];
    page->Hold(address & (LOADED_PAGE_SIZE - 1));
  }
  constexpr std::size_t PIECE = std::size_t{1} << 16;
  std::string text = std::string("S0030000FC") + lineEnd;
  text.reserve(PIECE + 128);
  // The pages of both in address order: the slot's few among the loaded ones.
  auto next = loaded.pages.begin();
  auto nextSlot = slotBytes.pages.begin();
  while (next != loaded.pages.end() || nextSlot != slotBytes.pages.end()) {
    std::uint32_t start;
    if (nextSlot == slotBytes.pages.end() ||
        (next != loaded.pages.end() && next->first <= nextSlot->first)) {
      start = next->first;
    } else {
      start = nextSlot->first;
    }
    const sLoadedPage* page = nullptr;
    if (next != loaded.pages.end() && next->first == start) page = (next++)->second.get();
    const sLoadedPage* over = nullptr;
    if (nextSlot != slotBytes.pages.end() && nextSlot->first == start) {
      over = (nextSlot++)->second.get();
    }
    std::uint8_t run[WRITTEN_RECORD_BYTES];
    std::size_t count = 0;
    std::uint32_t runStart = 0;
    for (std::uint32_t k = 0; k <= LOADED_PAGE_SIZE; ++k) {
      bool held = false;
      std::uint8_t byte = 0;
      if (k < LOADED_PAGE_SIZE) {
        if (over != nullptr && over->Holds(k)) {
          held = true;
          byte = over->byte[k];
        } else if (page != nullptr && page->Holds(k)) {
          held = true;
          byte = page->byte[k];
        }
      }
      // A record ends at a gap, at a multiple of its size and at the end of the page.
      if (count > 0 && (!held || k % WRITTEN_RECORD_BYTES == 0)) {
        AppendRecord(&text, '3', runStart, 4, run, count, lineEnd);
        count = 0;
      }
      if (held) {
        if (count == 0) runStart = start + k;
        run[count++] = byte;
      }
    }
    if (text.size() >= PIECE) {
      if (!sink.Write(text)) return false;
      text.clear();
    }
  }
  AppendRecord(&text, '7', entryAddress, 4, nullptr, 0, lineEnd);
  return sink.Write(text);
}

std::string WriteLoadedSRecords(const sLoadedBytes& loaded, std::uint32_t entryAddress,
                                std::uint32_t slotAddress, const std::uint8_t* slot,
                                std::size_t slotSize, const char* lineEnd) {
  std::string text;
  StreamLoadedSRecords(loaded, entryAddress, slotAddress, slot, slotSize, lineEnd,
                       StringSink(&text));
  return text;
}
