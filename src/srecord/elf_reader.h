// Reading the loadable data of a linked ELF file: which sections hold bytes that a programmer
// writes, and at which addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sElfSection {
  std::string name;           // from the section header string table
  std::uint32_t address;      // sh_addr
  std::uint32_t loadAddress;  // where objcopy -O srec puts its bytes
  std::uint32_t size;         // bytes
  std::uint64_t offset;       // of its bytes in the file
};

struct sElfContent {
  std::vector<sElfSection> sections;  // the sections that hold data, in section-table order
  std::string error;                  // empty when the file was read; otherwise a phrase in
                                      // lower case without a final full stop that says what is
                                      // wrong, e.g. "the section table lies past the end of the
                                      // file"
};

// Reads an ELF32 or ELF64 executable or shared object of either byte order from the size bytes
// at data. The sections that hold data are those that are allocated, not NOBITS and not
// empty. A section whose bytes and addresses lie wholly inside a PT_LOAD segment (the first
// such in the table; for a thread-local section, a PT_TLS segment) loads at
// p_paddr + sh_offset - p_offset, one outside every such segment at its own address; when every
// p_paddr of the file is 0 and there are two PT_LOAD segments or more, every section loads at
// its own address. Nothing outside the buffer is ever read; a file that is malformed,
// relocatable or has a load address beyond 32 bits gives an error and no sections.
// objcopy -O srec writes the sections in ascending order of load address, so where two of them
// overlap, a reader of its records keeps the bytes of the one that starts later.
sElfContent ReadElfFile(const std::uint8_t* data, std::size_t size);
