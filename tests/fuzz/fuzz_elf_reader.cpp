// The ELF reader over any bytes: it never reads outside them (the sanitizers watch), and what
// it gives back is consistent: either a refusal, a phrase in lower case without a final full
// stop and no section, or sections that are not empty, lie inside the file and end at or below
// 0xFFFFFFFF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lib/input/elf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sElfContent content = ReadElfFile(data, size);
  if (!content.error.empty()) {
    const char first = content.error.front();
    if (!content.sections.empty() || content.error.back() == '.' || first < 'a' || first > 'z') {
      std::fprintf(stderr, "refusal \"%s\" with %zu sections\n", content.error.c_str(),
                   content.sections.size());
      std::abort();
    }
    return 0;
  }
  for (const sElfSection& section : content.sections) {
    if (section.size == 0 || section.offset > size || section.size > size - section.offset ||
        std::uint64_t{section.loadAddress} + section.size - 1 > 0xFFFFFFFFu) {
      std::fprintf(stderr, "section %s: offset 0x%llx, size 0x%x, load address 0x%x\n",
                   section.name.c_str(), static_cast<unsigned long long>(section.offset),
                   static_cast<unsigned>(section.size), static_cast<unsigned>(section.loadAddress));
      std::abort();
    }
  }
  return 0;
}
