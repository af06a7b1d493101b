#include "lib/input/elf_reader.h"

#include <algorithm>
#include <cstring>

namespace {

// The few values of the ELF format that the reader needs, under their usual names.
constexpr std::uint8_t ELF_CLASS_32 = 1;
constexpr std::uint8_t ELF_CLASS_64 = 2;
constexpr std::uint8_t ELF_DATA_LSB = 1;
constexpr std::uint8_t ELF_DATA_MSB = 2;
constexpr std::uint8_t ELF_VERSION_CURRENT = 1;
constexpr std::uint32_t ET_REL = 1;
constexpr std::uint32_t ET_EXEC = 2;
constexpr std::uint32_t ET_DYN = 3;
constexpr std::uint32_t SHT_NULL = 0;
constexpr std::uint32_t SHT_SYMTAB = 2;
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint64_t SHF_ALLOC = 2;
constexpr std::uint64_t SHF_TLS = 0x400;
constexpr std::uint32_t PT_LOAD = 1;
constexpr std::uint32_t PT_TLS = 7;
constexpr std::uint32_t SHN_XINDEX = 0xFFFF;  // the string table index is in section 0
constexpr std::uint32_t PN_XNUM = 0xFFFF;     // the segment count is in section 0
constexpr std::uint32_t SHN_UNDEF = 0;
constexpr std::uint32_t SHN_LORESERVE = 0xFF00;  // from here on, the special indices
constexpr std::uint32_t STT_OBJECT = 1;
constexpr std::uint32_t STT_SECTION = 3;
constexpr std::uint32_t STT_FILE = 4;

constexpr std::size_t E_MACHINE = 18;  // in both classes
constexpr std::size_t E_ENTRY = 24;

constexpr std::uint64_t LAST_ADDRESS = 0xFFFFFFFF;
constexpr std::uint64_t MAX_NAME_LENGTH = 4096;

// Where the fields lie in the file header and in the entries of the section, segment and
// symbol tables, for one class.
struct sElfLayout {
  std::size_t headerSize;
  std::size_t type, phoff, shoff, phentsize, phnum, shentsize, shnum, shstrndx;
  std::size_t sectionHeaderSize;
  std::size_t shName, shType, shFlags, shAddr, shOffset, shSize, shLink, shInfo;
  std::size_t wordSize;  // of flags, addresses, offsets and sizes
  std::size_t programHeaderSize;
  std::size_t pType, pOffset, pVaddr, pPaddr, pFilesz, pMemsz;
  std::size_t shEntsize;
  std::size_t symbolSize;
  std::size_t stName, stValue, stSize, stInfo, stShndx;
};

constexpr sElfLayout ELF32_LAYOUT = {52, 16, 28, 32, 42, 44, 46, 48, 50, 40, 0,
                                     4,  8,  12, 16, 20, 24, 28, 4,  32, 0,  4,
                                     8,  12, 16, 20, 36, 16, 0,  4,  8,  12, 14};
constexpr sElfLayout ELF64_LAYOUT = {64, 16, 32, 40, 54, 56, 58, 60, 62, 64, 0,
                                     4,  8,  16, 24, 32, 40, 44, 8,  56, 0,  8,
                                     16, 24, 32, 40, 56, 24, 0,  8,  16, 4,  6};

// The file with its byte order. Every read lies inside a range whose bounds were checked.
struct sElfFile {
  const std::uint8_t* data;
  std::size_t size;
  bool bigEndian;
  const sElfLayout* layout;
};

std::uint64_t ReadUnsigned(const sElfFile& file, std::uint64_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const std::size_t index = file.bigEndian ? k : width - 1 - k;
    value = (value << 8) | file.data[at + index];
  }
  return value;
}

std::uint64_t Half(const sElfFile& file, std::uint64_t at) {
  return ReadUnsigned(file, at, 2);
}
std::uint64_t Word(const sElfFile& file, std::uint64_t at) {
  return ReadUnsigned(file, at, 4);
}
std::uint64_t Address(const sElfFile& file, std::uint64_t at) {
  return ReadUnsigned(file, at, file.layout->wordSize);
}

// True when count entries of entrySize bytes from offset lie inside the file, without overflow.
bool TableFits(const sElfFile& file, std::uint64_t offset, std::uint64_t count,
               std::uint64_t entrySize) {
  if (offset > file.size) return false;
  return count <= (file.size - offset) / entrySize;
}

struct sLoadSegment {
  std::uint64_t offset, vaddr, paddr, filesz, memsz;
  bool tls;  // PT_TLS, which places the thread-local sections; otherwise PT_LOAD
};

// A section's bytes lie inside the segment's file image and its addresses inside the segment's
// memory image.
bool SectionInSegment(const sLoadSegment& segment, std::uint64_t address, std::uint64_t offset,
                      std::uint64_t size) {
  if (offset < segment.offset || offset - segment.offset > segment.filesz ||
      size > segment.filesz - (offset - segment.offset)) {
    return false;
  }
  return address >= segment.vaddr && address - segment.vaddr <= segment.memsz &&
         size <= segment.memsz - (address - segment.vaddr);
}

// "section 3 (.data)", or "section 3" when the name is not plain printable text.
std::string SectionLabel(std::uint64_t index, const std::string& name) {
  std::string label = "section " + std::to_string(index);
  bool plain = !name.empty() && name.size() <= 64;
  for (char c : name) plain = plain && c > ' ' && c < 0x7F;
  return plain ? label + " (" + name + ")" : label;
}

sElfContent Refused(const std::string& phrase) {
  sElfContent content{};
  content.error = phrase;
  return content;
}

// An object not looked up, as the file or its symbol table cannot be read.
sElfObject RefusedObject(const sElfContent& refusal) {
  sElfObject object{};
  object.error = refusal.error;
  return object;
}

}  // namespace

sElfContent ReadElfFile(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || data[0] != 0x7F || data[1] != 'E' || data[2] != 'L' || data[3] != 'F') {
    return Refused("the file does not start with the ELF magic number");
  }
  if (size < 7) return Refused("the file is too short for an ELF header");
  sElfFile file{data, size, false, nullptr};
  if (data[4] == ELF_CLASS_32) {
    file.layout = &ELF32_LAYOUT;
  } else if (data[4] == ELF_CLASS_64) {
    file.layout = &ELF64_LAYOUT;
  } else {
    return Refused("the ELF class is neither 32-bit nor 64-bit");
  }
  if (data[5] != ELF_DATA_LSB && data[5] != ELF_DATA_MSB) {
    return Refused("the byte order is neither little-endian nor big-endian");
  }
  file.bigEndian = data[5] == ELF_DATA_MSB;
  if (data[6] != ELF_VERSION_CURRENT) return Refused("the ELF version is not 1");
  const sElfLayout& layout = *file.layout;
  if (size < layout.headerSize) return Refused("the file is too short for an ELF header");

  const std::uint64_t type = Half(file, layout.type);
  if (type != ET_EXEC && type != ET_DYN && type != ET_REL) {
    return Refused("the file is neither an executable nor a shared object");
  }

  // The section table. Counts too large for the header are kept in section 0.
  const std::uint64_t shoff = Address(file, layout.shoff);
  const std::uint64_t shentsize = Half(file, layout.shentsize);
  std::uint64_t shnum = Half(file, layout.shnum);
  std::uint64_t shstrndx = Half(file, layout.shstrndx);
  std::uint64_t phnum = Half(file, layout.phnum);
  if (shoff == 0) return Refused("the file has no section table");
  if (shentsize < layout.sectionHeaderSize) {
    return Refused("the section table entries are shorter than a section header");
  }
  if (!TableFits(file, shoff, 1, shentsize)) {
    return Refused("the section table lies past the end of the file");
  }
  if (shnum == 0) shnum = Address(file, shoff + layout.shSize);
  if (shstrndx == SHN_XINDEX) shstrndx = Word(file, shoff + layout.shLink);
  if (phnum == PN_XNUM) phnum = Word(file, shoff + layout.shInfo);
  if (shnum == 0) return Refused("the file has no section table");
  if (!TableFits(file, shoff, shnum, shentsize)) {
    return Refused("the section table lies past the end of the file");
  }

  // The segment table: the PT_TLS entries place the thread-local sections, the PT_LOAD entries
  // all others. When no entry has a physical address and there is more than one PT_LOAD, the
  // physical addresses were never filled in and every section loads at its own address (so
  // objcopy has it); a lone PT_LOAD at physical address 0 still places its sections from 0.
  std::vector<sLoadSegment> segments;
  std::size_t loadSegments = 0;
  bool everyPaddrZero = true;
  if (phnum != 0) {
    const std::uint64_t phoff = Address(file, layout.phoff);
    const std::uint64_t phentsize = Half(file, layout.phentsize);
    if (phentsize < layout.programHeaderSize) {
      return Refused("the segment table entries are shorter than a program header");
    }
    if (!TableFits(file, phoff, phnum, phentsize)) {
      return Refused("the segment table lies past the end of the file");
    }
    for (std::uint64_t k = 0; k < phnum; ++k) {
      const std::uint64_t at = phoff + k * phentsize;
      const std::uint64_t segmentType = Word(file, at + layout.pType);
      const sLoadSegment segment{
          Address(file, at + layout.pOffset), Address(file, at + layout.pVaddr),
          Address(file, at + layout.pPaddr),  Address(file, at + layout.pFilesz),
          Address(file, at + layout.pMemsz),  segmentType == PT_TLS};
      if (segment.paddr != 0) everyPaddrZero = false;
      if (segmentType == PT_LOAD) ++loadSegments;
      if (segmentType == PT_LOAD || segmentType == PT_TLS) segments.push_back(segment);
    }
  }

  // The section names.
  if (shstrndx == 0) return Refused("the file has no section name string table");
  if (shstrndx >= shnum) return Refused("the section name string table index is out of range");
  const std::uint64_t stringsAt = shoff + shstrndx * shentsize;
  const std::uint64_t stringsOffset = Address(file, stringsAt + layout.shOffset);
  const std::uint64_t stringsSize = Address(file, stringsAt + layout.shSize);
  if (!TableFits(file, stringsOffset, stringsSize, 1)) {
    return Refused("the section name string table lies past the end of the file");
  }

  sElfContent content{};
  content.machine = static_cast<std::uint16_t>(Half(file, E_MACHINE));
  content.bigEndian = file.bigEndian;
  content.entry = static_cast<std::uint32_t>(Address(file, E_ENTRY));
  // Whether an allocated section has an address: a relocatable file made from the records of
  // a file (objcopy -I srec) has its sections at their addresses, a compiler's object all at 0.
  bool placed = false;
  for (std::uint64_t index = 1; index < shnum; ++index) {
    const std::uint64_t at = shoff + index * shentsize;
    const std::uint64_t sectionType = Word(file, at + layout.shType);
    const std::uint64_t flags = Address(file, at + layout.shFlags);
    const std::uint64_t address = Address(file, at + layout.shAddr);
    const std::uint64_t offset = Address(file, at + layout.shOffset);
    const std::uint64_t sectionSize = Address(file, at + layout.shSize);
    if ((flags & SHF_ALLOC) != 0 && sectionType != SHT_NULL && address != 0) placed = true;
    if ((flags & SHF_ALLOC) == 0 || sectionType == SHT_NULL || sectionType == SHT_NOBITS ||
        sectionSize == 0) {
      continue;
    }
    const std::uint64_t nameOffset = Word(file, at + layout.shName);
    // A name runs to the first NUL of the string table; a longer search than this is no name.
    const char* strings = reinterpret_cast<const char*>(data + stringsOffset);
    const void* end = nullptr;
    if (nameOffset < stringsSize) {
      end = std::memchr(strings + nameOffset, '\0',
                        std::min<std::uint64_t>(stringsSize - nameOffset, MAX_NAME_LENGTH + 1));
    }
    if (end == nullptr) {
      return Refused("section " + std::to_string(index) +
                     (nameOffset < stringsSize && stringsSize - nameOffset > MAX_NAME_LENGTH
                          ? " has a name longer than 4096 characters"
                          : " has a name outside the section name string table"));
    }
    const std::string name(strings + nameOffset, static_cast<const char*>(end));
    const std::string label = SectionLabel(index, name);
    if (!TableFits(file, offset, sectionSize, 1)) {
      return Refused("the bytes of " + label + " lie past the end of the file");
    }

    std::uint64_t loadAddress = address;
    if (!everyPaddrZero || loadSegments < 2) {
      const bool tls = (flags & SHF_TLS) != 0;
      for (const sLoadSegment& segment : segments) {
        if (segment.tls == tls && SectionInSegment(segment, address, offset, sectionSize)) {
          const std::uint64_t delta = offset - segment.offset;
          if (segment.paddr > UINT64_MAX - delta) {
            return Refused(label + " loads at an address beyond 0xFFFFFFFF");
          }
          loadAddress = segment.paddr + delta;
          break;
        }
      }
    }
    if (address > LAST_ADDRESS) return Refused(label + " has an address beyond 0xFFFFFFFF");
    if (loadAddress > LAST_ADDRESS) {
      return Refused(label + " loads at an address beyond 0xFFFFFFFF");
    }
    if (sectionSize - 1 > LAST_ADDRESS - loadAddress) {
      return Refused(label + " ends beyond 0xFFFFFFFF");
    }
    content.sections.push_back(sElfSection{
        name, static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(loadAddress),
        static_cast<std::uint32_t>(sectionSize), offset, static_cast<std::uint32_t>(index)});
  }
  if (type == ET_REL && !placed) {
    return Refused("the file is a relocatable object, which has no addresses until it is linked");
  }
  return content;
}

sElfObject FindElfObject(const std::uint8_t* data, std::size_t size, const char* name) {
  const sElfContent content = ReadElfFile(data, size);
  if (!content.error.empty()) return RefusedObject(content);
  // The file was read: its header and section table lie inside the buffer.
  const sElfFile file{data, size, content.bigEndian,
                      data[4] == ELF_CLASS_32 ? &ELF32_LAYOUT : &ELF64_LAYOUT};
  const sElfLayout& layout = *file.layout;
  const bool relocatable = Half(file, layout.type) == ET_REL;
  const std::uint64_t shoff = Address(file, layout.shoff);
  const std::uint64_t shentsize = Half(file, layout.shentsize);
  std::uint64_t shnum = Half(file, layout.shnum);
  if (shnum == 0) shnum = Address(file, shoff + layout.shSize);
  const auto sectionAt = [&](std::uint64_t index) { return shoff + index * shentsize; };

  sElfObject object{};
  std::uint64_t table = 0;
  while (table < shnum && Word(file, sectionAt(table) + layout.shType) != SHT_SYMTAB) ++table;
  if (table == shnum) {
    object.found = ELF_NO_SYMBOL_TABLE;
    return object;
  }
  const std::uint64_t symbolsOffset = Address(file, sectionAt(table) + layout.shOffset);
  const std::uint64_t symbolsSize = Address(file, sectionAt(table) + layout.shSize);
  const std::uint64_t entrySize = Address(file, sectionAt(table) + layout.shEntsize);
  const std::uint64_t stringsIndex = Word(file, sectionAt(table) + layout.shLink);
  if (entrySize < layout.symbolSize) {
    return RefusedObject(Refused("the symbol table entries are shorter than a symbol"));
  }
  const std::uint64_t count = symbolsSize / entrySize;
  if (!TableFits(file, symbolsOffset, count, entrySize)) {
    return RefusedObject(Refused("the symbol table lies past the end of the file"));
  }
  if (stringsIndex == 0 || stringsIndex >= shnum) {
    return RefusedObject(Refused("the symbol string table index is out of range"));
  }
  const std::uint64_t stringsOffset = Address(file, sectionAt(stringsIndex) + layout.shOffset);
  const std::uint64_t stringsSize = Address(file, sectionAt(stringsIndex) + layout.shSize);
  if (!TableFits(file, stringsOffset, stringsSize, 1)) {
    return RefusedObject(Refused("the symbol string table lies past the end of the file"));
  }
  const std::size_t length = std::strlen(name);
  std::uint64_t info = 0, section = 0, value = 0;
  for (std::uint64_t k = 1; k < count; ++k) {
    const std::uint64_t at = symbolsOffset + k * entrySize;
    const std::uint64_t nameOffset = Word(file, at + layout.stName);
    if (nameOffset >= stringsSize || stringsSize - nameOffset <= length ||
        std::memcmp(data + stringsOffset + nameOffset, name, length + 1) != 0) {
      continue;
    }
    const std::uint64_t symbolInfo = data[at + layout.stInfo];
    std::uint64_t symbolSection = Half(file, at + layout.stShndx);
    if ((symbolInfo & 0xF) == STT_SECTION || (symbolInfo & 0xF) == STT_FILE ||
        symbolSection == SHN_UNDEF) {
      continue;
    }
    // Absolute, common, or an index kept in SHT_SYMTAB_SHNDX (a file of more than 65,280
    // sections, which no firmware image is): in no section that is read here.
    if (symbolSection >= SHN_LORESERVE) symbolSection = 0;
    ++object.count;
    info = symbolInfo;
    section = symbolSection;
    value = Address(file, at + layout.stValue);
    object.size = Address(file, at + layout.stSize);
  }
  if (object.count != 1) {
    object.found = object.count == 0 ? ELF_NO_SUCH_SYMBOL : ELF_SEVERAL_SYMBOLS;
    return object;
  }
  const sElfSection* holder = nullptr;
  for (const sElfSection& candidate : content.sections) {
    if (candidate.index == section) holder = &candidate;
  }
  if ((info & 0xF) != STT_OBJECT || holder == nullptr) {
    object.found = ELF_NOT_DATA_OBJECT;
    return object;
  }
  // The distance of its first byte from the start of the section.
  const std::uint64_t distance = relocatable ? value : value - holder->address;
  if ((!relocatable && value < holder->address) || distance > holder->size ||
      object.size > holder->size - distance) {
    object.found = ELF_PAST_ITS_SECTION;
    return object;
  }
  object.found = ELF_OBJECT_FOUND;
  object.loadAddress = holder->loadAddress + static_cast<std::uint32_t>(distance);
  return object;
}

std::vector<sElfSection> SectionsInWriteOrder(const std::vector<sElfSection>& sections) {
  // objcopy's S-record writer keeps its pieces in a list: a piece that starts at or above the
  // last one goes at the end, any other one before the first piece that starts at or above it.
  std::vector<sElfSection> ordered;
  ordered.reserve(sections.size());
  for (const sElfSection& section : sections) {
    if (ordered.empty() || section.loadAddress >= ordered.back().loadAddress) {
      ordered.push_back(section);
      continue;
    }
    const auto before = std::lower_bound(ordered.begin(), ordered.end(), section.loadAddress,
                                         [](const sElfSection& placed, std::uint32_t address) {
                                           return placed.loadAddress < address;
                                         });
    ordered.insert(before, section);
  }
  return ordered;
}

const char* ElfMachineName(std::uint16_t machine) {
  switch (machine) {
    case 3:
      return "x86";
    case 4:
      return "Motorola 68000";
    case 8:
      return "MIPS";
    case 20:
      return "PowerPC";
    case 21:
      return "PowerPC64";
    case 40:
      return "ARM";
    case 42:
      return "SuperH";
    case 44:
      return "TriCore";
    case 62:
      return "x86-64";
    case 83:
      return "AVR";
    case 87:
      return "V850";
    case 94:
      return "Xtensa";
    case 105:
      return "MSP430";
    case 183:
      return "AArch64";
    case 243:
      return "RISC-V";
    default:
      return nullptr;
  }
}
