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
  std::uint32_t index;        // in the section table
};

struct sElfContent {
  std::vector<sElfSection> sections;  // the sections that hold data, in section-table order
  std::uint16_t machine;              // e_machine
  bool bigEndian;                     // the byte order of the file
  std::uint32_t entry;                // e_entry, its low 32 bits, as objcopy -O srec writes it
  std::string error;                  // empty when the file was read; otherwise a phrase in
                                      // lower case without a final full stop that says what is
                                      // wrong, e.g. "the section table lies past the end of the
                                      // file"
};

// Reads an ELF32 or ELF64 executable, shared object or relocatable file of either byte order
// from the size bytes at data. A relocatable file is read only when one of its allocated
// sections has an address other than 0 (such as objcopy -I srec writes); one whose allocated
// sections all lie at 0, as a compiler's object, is refused. The sections that hold data are
// those that are allocated, not NOBITS and not empty. A section whose bytes and addresses lie
// wholly inside a PT_LOAD segment (the first such in the table; for a thread-local section, a
// PT_TLS segment) loads at p_paddr + sh_offset - p_offset, one outside every such segment at
// its own address; when every p_paddr of the file is 0 and there are two PT_LOAD segments or
// more, every section loads at its own address. Nothing outside the buffer is ever read; a
// file that is malformed, a compiler's object or has a load address beyond 32 bits gives an
// error and no sections.
sElfContent ReadElfFile(const std::uint8_t* data, std::size_t size);

// What the symbol table of an ELF file says of a data object, by its name.
inline constexpr std::uint8_t ELF_OBJECT_FOUND = 0;
inline constexpr std::uint8_t ELF_NO_SYMBOL_TABLE = 1;
inline constexpr std::uint8_t ELF_NO_SUCH_SYMBOL = 2;    // no definition of the name
inline constexpr std::uint8_t ELF_SEVERAL_SYMBOLS = 3;   // count definitions
inline constexpr std::uint8_t ELF_NOT_DATA_OBJECT = 4;   // not an object in a section with bytes
inline constexpr std::uint8_t ELF_PAST_ITS_SECTION = 5;  // its bytes run past its section's end

struct sElfObject {
  std::uint8_t found;         // one of the above
  std::uint32_t count;        // the definitions of the name
  std::uint64_t size;         // st_size of the one definition
  std::uint32_t loadAddress;  // where objcopy -O srec puts its first byte
  std::string error;          // as in sElfContent: the file itself cannot be read
};

// Looks up name in the symbol table (.symtab, SHT_SYMTAB) of the ELF file that ReadElfFile
// reads from the same bytes. A definition is a symbol of that name other than a section or
// file symbol whose section index is not SHN_UNDEF. The one definition must be an STT_OBJECT
// in one of the file's data sections (allocated, with bytes in the file) and lie inside it; its
// first byte loads where its section's bytes load, at the same distance from the start: in an
// executable or shared object st_value is an address within the section, in a relocatable file
// the distance itself. Nothing outside the buffer is ever read.
sElfObject FindElfObject(const std::uint8_t* data, std::size_t size, const char* name);

// The sections in the order in which objcopy -O srec writes them, so that where two of them
// overlap, a reader of its records keeps the bytes of the later one: taken in section-table
// order, each goes after the last one when its load address is at least the last one's, and
// otherwise before the first one whose load address is at least its own. The order is one of
// ascending load address; of sections that start at the same address, the last one in the
// table comes last unless a section before it in the table starts higher, and then the first.
std::vector<sElfSection> SectionsInWriteOrder(const std::vector<sElfSection>& sections);

// The name of a common machine (e_machine), such as "PowerPC", "ARM" or "x86-64"; null for the
// others.
const char* ElfMachineName(std::uint16_t machine);
