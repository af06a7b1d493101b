// Reading linked ELF files: the sections that hold data and their load addresses, checked
// against known answers and against what objcopy -O srec writes for the same file; malformed
// files refused with their phrase; damaged files never read outside the buffer.
#include "lib/input/elf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "support/process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteMap = std::map<std::uint32_t, std::uint8_t>;

// Binary mode keeps line-end bytes as they are. A file that cannot be opened gives an empty vector
// and no message, so a wrong path shows up later, in the test that uses the bytes.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TOLVANE_TEST_DATA) + "/elf/" + name, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// Where a field lies in an ELF32 and in an ELF64 file, and how wide it is there.
struct sField {
  // Offsets count from the start of the record that the field belongs to, not from the start of
  // the file. E_SHOFF, for example, is 4 bytes at 32 in an ELF32 header and 8 bytes at 40 in an
  // ELF64 header.
  std::size_t at32, width32, at64, width64;
};
constexpr sField E_TYPE{16, 2, 16, 2};
constexpr sField E_PHOFF{28, 4, 32, 8};
constexpr sField E_SHOFF{32, 4, 40, 8};
constexpr sField E_PHENTSIZE{42, 2, 54, 2};
constexpr sField E_PHNUM{44, 2, 56, 2};
constexpr sField E_SHENTSIZE{46, 2, 58, 2};
constexpr sField E_SHNUM{48, 2, 60, 2};
constexpr sField E_SHSTRNDX{50, 2, 62, 2};
// From here on the offsets count from the start of one section header; SectionAt supplies the
// base.
constexpr sField SH_NAME{0, 4, 0, 4};
constexpr sField SH_TYPE{4, 4, 4, 4};
constexpr sField SH_FLAGS{8, 4, 8, 8};
constexpr sField SH_ADDR{12, 4, 16, 8};
constexpr sField SH_OFFSET{16, 4, 24, 8};
constexpr sField SH_SIZE{20, 4, 32, 8};
constexpr sField SH_LINK{24, 4, 40, 4};
constexpr sField SH_INFO{28, 4, 44, 4};
// These count from the start of one program header, with SegmentAt as the base. The flags word
// sits at 24 in ELF32 but at 4 in ELF64, which is why the fields after P_TYPE do not simply double
// their offsets.
constexpr sField P_TYPE{0, 4, 0, 4};
constexpr sField P_OFFSET{4, 4, 8, 8};
constexpr sField P_VADDR{8, 4, 16, 8};
constexpr sField P_PADDR{12, 4, 24, 8};
constexpr sField P_FILESZ{16, 4, 32, 8};
constexpr sField P_MEMSZ{20, 4, 40, 8};

// Every field of the three records, for turning a file into the other byte order.
const std::vector<sField> HEADER_FIELDS = {
    E_TYPE,      {18, 2, 18, 2}, {20, 4, 20, 4}, {24, 4, 24, 8}, E_PHOFF,
    E_SHOFF,     {36, 4, 48, 4}, {40, 2, 52, 2}, E_PHENTSIZE,    E_PHNUM,
    E_SHENTSIZE, E_SHNUM,        E_SHSTRNDX};
// The list must cover the whole record, since a field left out would keep its old byte order after
// SwapByteOrder. The widths add up to 40 bytes for ELF32 and 64 for ELF64, the sizes of a section
// header.
const std::vector<sField> SECTION_FIELDS = {SH_NAME,        SH_TYPE,       SH_FLAGS, SH_ADDR,
                                            SH_OFFSET,      SH_SIZE,       SH_LINK,  SH_INFO,
                                            {32, 4, 48, 8}, {36, 4, 56, 8}};
// The widths add up to 32 bytes for ELF32 and 56 for ELF64, the sizes of a program header. The
// unnamed fields are the flags and the alignment, which the tests do not change by name.
const std::vector<sField> SEGMENT_FIELDS = {P_TYPE,  {24, 4, 4, 4}, P_OFFSET, P_VADDR,
                                            P_PADDR, P_FILESZ,      P_MEMSZ,  {28, 4, 48, 8}};

// Reads and changes the fields of an ELF file held in memory.
struct sElfEditor {
  Bytes bytes;

  // Class and byte order are read from the bytes on each call. A test that overwrites byte 4 or 5
  // therefore changes how all later accesses through the editor are worked out, so such a change
  // has to come last.
  bool Is64() const { return bytes[4] == 2; }
  bool Big() const { return bytes[5] == 2; }
  // Collects the most significant byte first, from whichever end of the field it lies at. The
  // bytes 12 34 read as 0x1234 in a big-endian file and as 0x3412 in a little-endian one. An
  // offset outside the file throws from at() and so fails the test.
  std::uint64_t Get(std::size_t at, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      value = (value << 8) | bytes.at(at + (Big() ? k : width - 1 - k));
    }
    return value;
  }
  // Writes the least significant byte first, the mirror image of Get. Bits of the value above the
  // field's width are dropped without notice.
  void Set(std::size_t at, std::size_t width, std::uint64_t value) {
    for (std::size_t k = 0; k < width; ++k) {
      bytes.at(at + (Big() ? width - 1 - k : k)) = static_cast<std::uint8_t>(value >> (8 * k));
    }
  }
  std::size_t At(const sField& field) const { return Is64() ? field.at64 : field.at32; }
  std::size_t Width(const sField& field) const { return Is64() ? field.width64 : field.width32; }
  // Table offset and entry size come from the header as it stands now. A test that spoils E_SHOFF
  // or E_SHENTSIZE must make its section changes before that, or they land somewhere else in the
  // buffer.
  std::size_t SectionAt(std::size_t index) const {
    return Get(At(E_SHOFF), Width(E_SHOFF)) + index * Get(At(E_SHENTSIZE), 2);
  }
  // Depends on E_PHOFF and E_PHENTSIZE in the same way, so changes to segments come before changes
  // to those two fields.
  std::size_t SegmentAt(std::size_t index) const {
    return Get(At(E_PHOFF), Width(E_PHOFF)) + index * Get(At(E_PHENTSIZE), 2);
  }

  std::uint64_t Header(const sField& f) const { return Get(At(f), Width(f)); }
  void SetHeader(const sField& f, std::uint64_t v) { Set(At(f), Width(f), v); }
  std::uint64_t Section(std::size_t i, const sField& f) const {
    return Get(SectionAt(i) + At(f), Width(f));
  }
  void SetSection(std::size_t i, const sField& f, std::uint64_t v) {
    Set(SectionAt(i) + At(f), Width(f), v);
  }
  std::uint64_t Segment(std::size_t i, const sField& f) const {
    return Get(SegmentAt(i) + At(f), Width(f));
  }
  void SetSegment(std::size_t i, const sField& f, std::uint64_t v) {
    Set(SegmentAt(i) + At(f), Width(f), v);
  }

  // The index of the section with this name, from the fixture's own string table.
  std::size_t SectionNamed(const std::string& name) const {
    // Works from the current name table, section count and table offset, so it must be called
    // before a test moves the name table or sets E_SHNUM to 0. Callers look up the indexes first
    // for that reason.
    const std::size_t strings = Section(Header(E_SHSTRNDX), SH_OFFSET);
    // Section 0 is the reserved null entry and has no name of its own, so the search starts at 1.
    for (std::size_t i = 1; i < Header(E_SHNUM); ++i) {
      const char* text =
          reinterpret_cast<const char*>(bytes.data() + strings + Section(i, SH_NAME));
      if (name == text) return i;
    }
    // The failure is recorded but does not stop the test: the caller goes on with index 0 and
    // changes the null section, so later failures in the same trace may be mere consequences.
    ADD_FAILURE() << "no section " << name;
    return 0;
  }
  // The segment whose file image holds the section's first byte.
  std::size_t SegmentOf(const std::string& name) const {
    // Goes by file offset and takes the first match in the table, whatever the segment's type. An
    // empty segment matches nothing, because no offset is both at or above its start and below
    // start + 0.
    const std::uint64_t offset = Section(SectionNamed(name), SH_OFFSET);
    for (std::size_t i = 0; i < Header(E_PHNUM); ++i) {
      const std::uint64_t start = Segment(i, P_OFFSET);
      if (offset >= start && offset < start + Segment(i, P_FILESZ)) return i;
    }
    ADD_FAILURE() << "no segment holds " << name;
    return 0;
  }

  // Sections i and j trade places in the section table.
  void SwapSections(std::size_t i, std::size_t j) {
    // Just the two headers move. Indexes stored elsewhere, such as E_SHSTRNDX, SH_LINK and the
    // section numbers in symbols, are not adjusted, so neither section may be one that the test
    // still reaches through such an index.
    const std::size_t size = Header(E_SHENTSIZE);
    std::swap_ranges(bytes.begin() + SectionAt(i), bytes.begin() + SectionAt(i) + size,
                     bytes.begin() + SectionAt(j));
  }

  // The same file in the other byte order: every field of the header and of both tables
  // reversed, the contents of the sections left as they are.
  void SwapByteOrder() {
    // Counts, offsets and entry sizes are all read before the first field is reversed; afterwards
    // Header would return them with their bytes the wrong way round until byte 5 is changed too.
    const std::size_t sections = Header(E_SHNUM);
    const std::size_t segments = Header(E_PHNUM);
    const std::size_t shoff = Header(E_SHOFF), shentsize = Header(E_SHENTSIZE);
    const std::size_t phoff = Header(E_PHOFF), phentsize = Header(E_PHENTSIZE);
    // Reverses each field in place. Only the class decides where a field lies and how wide it is,
    // so this works although the marker in byte 5 still names the old order.
    auto swap = [this](std::size_t base, const std::vector<sField>& fields) {
      for (const sField& f : fields) {
        const std::size_t at = base + At(f);
        std::reverse(bytes.begin() + at, bytes.begin() + at + Width(f));
      }
    };
    swap(0, HEADER_FIELDS);
    for (std::size_t i = 0; i < sections; ++i) swap(shoff + i * shentsize, SECTION_FIELDS);
    for (std::size_t i = 0; i < segments; ++i) swap(phoff + i * phentsize, SEGMENT_FIELDS);
    // Now the marker agrees with the fields again, and Get returns the same values as before the
    // swap. Symbol table entries count as section contents and keep the old order, so a swapped
    // file does not suit a symbol lookup.
    bytes[5] = Big() ? 1 : 2;
  }
};

// The bytes each section puts at its load addresses, the sections in the order in which
// objcopy writes them: a later one wins where two overlap.
ByteMap ImageOf(const sElfContent& content, const Bytes& file) {
  // Keyed by load address, so gaps between sections simply have no entry. Comparing two such maps
  // checks the addresses that are filled as well as the bytes at them.
  ByteMap image;
  for (const sElfSection& section : SectionsInWriteOrder(content.sections)) {
    for (std::uint32_t k = 0; k < section.size; ++k) {
      // Assignment through the index replaces an earlier section's byte, which is how the later
      // one wins. The loop must therefore keep the order that SectionsInWriteOrder returns.
      image[section.loadAddress + k] = file.at(section.offset + k);
    }
  }
  return image;
}

#if !defined(_WIN32)  // read back what objcopy writes, in the rows below that run it
// The data records of an S-record text, checksums verified. On a fault, error says which line.
[[maybe_unused]] ByteMap ParseSRecords(const std::string& text, std::string* error) {
  // Example from the test of the tool: S30D0004001000112233445566770 2 without the gap has the
  // count 0x0D = 13, for 4 address bytes, 8 data bytes and the checksum. Its 14 values add up to
  // 0x1FF, whose low byte is the 0xFF that a valid record needs.
  ByteMap image;
  std::size_t start = 0, line = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its line end; it then runs to the end of the text, and start moves
    // past the size, which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string record = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (!record.empty() && record.back() == '\r') record.pop_back();
    if (record.size() < 4 || record[0] != 'S') continue;
    const int type = record[1] - '0';
    // Types 1 to 3 carry data. Header, count and termination records are skipped before their
    // checksums are looked at.
    if (type < 1 || type > 3) continue;
    Bytes values;
    for (std::size_t k = 2; k + 1 < record.size(); k += 2) {
      values.push_back(static_cast<std::uint8_t>(std::stoul(record.substr(k, 2), nullptr, 16)));
    }
    // The address has 2 bytes in S1, 3 in S2 and 4 in S3, hence the type plus one.
    const std::size_t addressBytes = static_cast<std::size_t>(type) + 1;
    unsigned sum = 0;
    for (std::uint8_t v : values) sum += v;
    // The count byte does not count itself, so it must be one less than the number of values. The
    // least length is the count, the address and the checksum; without that test the loops below
    // could read past the values.
    if (values.empty() || values[0] + 1u != values.size() || (sum & 0xFF) != 0xFF ||
        values.size() < addressBytes + 2) {
      *error = "bad record on line " + std::to_string(line);
      // The bytes of the records before the bad one are returned; the caller has to look at error
      // to know that the image is cut short.
      return image;
    }
    std::uint32_t address = 0;
    for (std::size_t k = 1; k <= addressBytes; ++k) address = (address << 8) | values[k];
    // The data starts after the count and the address, and the bound k + 1 leaves out the checksum
    // at the end.
    for (std::size_t k = addressBytes + 1; k + 1 < values.size(); ++k) {
      image[address++] = values[k];
    }
  }
  return image;
}
#endif

struct sSectionRow {
  // The parts of a section that the tests state as known answers. The file offset is left out, so
  // the same rows hold for a file whose bytes have been moved about.
  std::string name;
  std::uint32_t address, loadAddress, size;
};

std::vector<sSectionRow> RowsOf(const sElfContent& content) {
  std::vector<sSectionRow> rows;
  for (const sElfSection& s : content.sections) {
    rows.push_back({s.name, s.address, s.loadAddress, s.size});
  }
  return rows;
}

// Lets EXPECT_EQ compare whole vectors of rows, so a missing, extra or reordered section fails in
// one check.
bool operator==(const sSectionRow& a, const sSectionRow& b) {
  return a.name == b.name && a.address == b.address && a.loadAddress == b.loadAddress &&
         a.size == b.size;
}

// GoogleTest finds this by its name and the argument's type and uses it for the message when rows
// differ; without it the rows would be printed as raw bytes.
void PrintTo(const sSectionRow& row, std::ostream* out) {
  *out << row.name << std::hex << " at 0x" << row.address << " loaded at 0x" << row.loadAddress
       << ", 0x" << row.size << " bytes";
}

// Serves files whose result is under test. Where reads past the end matter, the tests copy the
// bytes into an allocation of their own first, since a vector may hold more memory than its size.
sElfContent Read(const Bytes& bytes) {
  return ReadElfFile(bytes.data(), bytes.size());
}

// Between them these cover both classes and both byte orders: ppc_vle.elf is big-endian ELF32,
// arm.elf little-endian ELF32 and x86_64.elf little-endian ELF64. Each variant must work on all of
// them, so it finds sections by name.
const char* const FIXTURES[] = {"ppc_vle.elf", "arm.elf", "arm_tls.elf", "x86_64.elf"};

// What readelf shows for the fixtures: .bss (NOBITS) and the tables that are not allocated are
// left out; .data loads after the code while its address is in RAM; .calib lies outside every
// segment and loads at its own address.
TEST(ElfReader, FixturesGiveTheirDataSections) {
  // Each row gives name, address, load address and size. In ppc_vle.elf, .rodata ends at 0x40024 +
  // 0x10 = 0x40034, and that is where .data loads although its address is 0x40000000.
  const std::map<std::string, std::vector<sSectionRow>> expected = {
      {"ppc_vle.elf",
       {{".text", 0x40000, 0x40000, 0x24},
        {".rodata", 0x40024, 0x40024, 0x10},
        {".data", 0x40000000, 0x40034, 0xA},
        {".calib", 0x70000, 0x70000, 8}}},
      {"arm.elf",
       {{".vectors", 0, 0, 8},
        {".text", 8, 8, 0x20},
        {".rodata", 0x28, 0x28, 0x10},
        {".data", 0x20000000, 0x38, 0xA},
        {".calib", 0x3F000, 0x3F000, 8}}},
      {"arm_tls.elf",
       {{".vectors", 0, 0, 8},
        {".text", 8, 8, 0x20},
        {".rodata", 0x28, 0x28, 0x10},
        {".tdata", 0x20000000, 0x38, 8},
        {".data", 0x20000008, 0x40, 0xA},
        {".calib", 0x3F000, 0x3F000, 8}}},
      {"x86_64.elf",
       {{".text", 0x100000, 0x100000, 0x1D},
        {".rodata", 0x10001D, 0x10001D, 0x10},
        {".data", 0x200000, 0x10002D, 0xA},
        {".calib", 0x140000, 0x140000, 8}}},
  };
  // e_machine, big-endian, e_entry.
  const std::map<std::string, std::tuple<unsigned, bool, std::uint32_t>> headers = {
      {"ppc_vle.elf", {20, true, 0x40000}},
      {"arm.elf", {40, false, 8}},
      {"arm_tls.elf", {40, false, 8}},
      {"x86_64.elf", {62, false, 0}},
  };
  for (const char* name : FIXTURES) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFixture(name);
    const sElfContent content = Read(file);
    EXPECT_EQ(content.error, "");
    EXPECT_EQ(RowsOf(content), expected.at(name));
    // The braces widen the machine number to unsigned, so the tuple has the same type as the one
    // in the table.
    EXPECT_EQ(std::make_tuple(unsigned{content.machine}, content.bigEndian, content.entry),
              headers.at(name));
    // The calibration words as the assembler wrote them, in the file's byte order.
    const ByteMap image = ImageOf(content, file);
    // Relies on .calib being the last row of each fixture's list above; a section added after it
    // would move this check.
    const std::uint32_t calib = expected.at(name).back().loadAddress;
    const bool big = file[5] == 2;
    // The eight bytes are stored in the file's own order, so the first and the last byte differ
    // between the big-endian fixture and the others. A reader that turned section contents round
    // would fail here.
    EXPECT_EQ(image.at(calib), big ? 0xCA : 0x0D);
    EXPECT_EQ(image.at(calib + 7), big ? 0xEF : 0x0B);
    // .calib has 8 bytes and nothing follows it, so an entry here would mean a size read too
    // large.
    EXPECT_EQ(image.count(calib + 8), 0u);
  }
}

// The order of objcopy -O srec's records for sections at these load addresses, as measured with
// objcopy 2.40 on files of such sections (the later record wins where two overlap).
TEST(ElfReader, SectionsInTheOrderOfObjcopysRecords) {
  struct sOrderRow {
    std::vector<std::pair<std::string, std::uint32_t>> table;  // in section-table order
    std::string written;
  };
  // A section goes to the end if it starts at or above the last one, else before the first that
  // starts at or above it. For d, a, c, b, e: d; a d; a c d; then b at 0x1000 goes before a,
  // giving b a c d; and e at 0x2000 goes before c, giving b a e c d.
  const std::vector<sOrderRow> rows = {
      {{{"a", 0x1000}, {"b", 0x1000}}, "a b"},
      {{{"b", 0x1000}, {"a", 0x1000}}, "b a"},
      {{{"a", 0x1000}, {"b", 0x1000}, {"c", 0x2000}}, "a b c"},
      {{{"c", 0x2000}, {"a", 0x1000}, {"b", 0x1000}}, "b a c"},
      {{{"a", 0x1000}, {"c", 0x2000}, {"b", 0x1000}}, "b a c"},
      {{{"b", 0x1004}, {"a", 0x1000}}, "a b"},
      {{{"a", 0x1000}, {"b", 0x1004}}, "a b"},
      {{{"d", 0x3000}, {"a", 0x1000}, {"c", 0x2000}, {"b", 0x1000}, {"e", 0x2000}}, "b a e c d"},
      {{}, ""},
  };
  for (const sOrderRow& row : rows) {
    std::vector<sElfSection> sections;
    // The sections differ in name and in this one address alone, so the order can come from
    // nothing but the address and the place in the table.
    for (const auto& [name, address] : row.table) sections.push_back({name, 0, address, 4, 0, 0});
    std::string written;
    for (const sElfSection& section : SectionsInWriteOrder(sections)) {
      written += (written.empty() ? "" : " ") + section.name;
    }
    EXPECT_EQ(written, row.written);
  }
}

// The names of the machines that have one, by their EM_ numbers of <elf.h>; others have none.
TEST(ElfReader, MachineNames) {
  const std::vector<std::pair<std::uint16_t, const char*>> rows = {
      {3, "x86"},   {4, "Motorola 68000"}, {8, "MIPS"},     {20, "PowerPC"},  {21, "PowerPC64"},
      {40, "ARM"},  {42, "SuperH"},        {44, "TriCore"}, {62, "x86-64"},   {83, "AVR"},
      {87, "V850"}, {94, "Xtensa"},        {105, "MSP430"}, {183, "AArch64"}, {243, "RISC-V"},
      {0, nullptr}, {2, nullptr},          {41, nullptr},   {63, nullptr},    {0xFFFF, nullptr},
  };
  for (const auto& [machine, name] : rows) {
    SCOPED_TRACE(machine);
    const char* got = ElfMachineName(machine);
    // Both sides become strings, so the text is compared and not the pointers. A null pointer must
    // not be turned into a std::string, so it is replaced by a word first.
    EXPECT_EQ(got == nullptr ? std::string("(none)") : std::string(got),
              name == nullptr ? std::string("(none)") : std::string(name));
  }
}

// Changes to a fixture that keep it a valid file, with what they do to the load addresses.
struct sVariant {
  // Also the key by which other tests look the variant up. The spelling there must match to the
  // letter, so a change of wording has to be made in each place.
  std::string name;
  std::function<void(sElfEditor&)> change;
};

// Built once, on the first call, and shared by reference. Each change gets a fresh copy of a
// fixture in its editor, so variants do not add up.
const std::vector<sVariant>& Variants() {
  static const std::vector<sVariant> variants = {
      {"as linked", [](sElfEditor&) {}},
      {"every physical address 0: each section at its own address",
       [](sElfEditor& e) {
         for (std::size_t i = 0; i < e.Header(E_PHNUM); ++i) e.SetSegment(i, P_PADDR, 0);
       }},
      {"a lone PT_LOAD at physical address 0: its sections from 0",
       [](sElfEditor& e) {
         // The code's segment is copied over entry 0 and the count cut to 1. Entry 0 may be the
         // code's segment already; the copy then changes nothing. .data is left without a segment
         // and falls back to its own address, which the known answers below show as 0x40000000.
         const std::size_t first = e.SegmentOf(".text");
         e.SetSegment(0, P_TYPE, e.Segment(first, P_TYPE));
         for (const sField& f : {P_OFFSET, P_VADDR, P_FILESZ, P_MEMSZ}) {
           e.SetSegment(0, f, e.Segment(first, f));
         }
         e.SetSegment(0, P_PADDR, 0);
         e.SetHeader(E_PHNUM, 1);
       }},
      {"the code's segment at physical address 0, the others not: its sections from 0",
       [](sElfEditor& e) { e.SetSegment(e.SegmentOf(".text"), P_PADDR, 0); }},
      {"the data's segment one byte short in the file: .data at its own address",
       [](sElfEditor& e) {
         // A section belongs to a segment only as a whole. With its last byte outside, .data of
         // ppc_vle.elf loads at its own address 0x40000000 instead of 0x40034.
         const std::size_t s = e.SegmentOf(".data");
         e.SetSegment(s, P_FILESZ, e.Segment(s, P_FILESZ) - 1);
       }},
      {"the data's segment one byte short in memory: .data at its own address",
       [](sElfEditor& e) {
         // The same limit for the segment's extent in memory, which is checked apart from the one
         // in the file.
         const std::size_t s = e.SegmentOf(".data");
         e.SetSegment(s, P_MEMSZ, e.Segment(s, P_MEMSZ) - 1);
       }},
      {"the data's segment empty: .data at its own address",
       [](sElfEditor& e) {
         const std::size_t s = e.SegmentOf(".data");
         e.SetSegment(s, P_FILESZ, 0);
         e.SetSegment(s, P_MEMSZ, 0);
       }},
      {".data two bytes later in the file: its load address follows the offset",
       [](sElfEditor& e) {
         const std::size_t d = e.SectionNamed(".data");
         // Offset up by 2 and size down by 2 keep the end where it was, so .data stays inside its
         // segment. The load address is counted from the file offset: 0x40034 becomes 0x40036.
         e.SetSection(d, SH_OFFSET, e.Section(d, SH_OFFSET) + 2);
         e.SetSection(d, SH_SIZE, e.Section(d, SH_SIZE) - 2);
       }},
      {".data two bytes later in memory: its load address does not move",
       [](sElfEditor& e) {
         const std::size_t d = e.SectionNamed(".data");
         // Here the address moves and the offset does not. .data stays inside its segment, and its
         // load address remains 0x40034, which shows that the address plays no part in the sum.
         e.SetSection(d, SH_ADDR, e.Section(d, SH_ADDR) + 2);
         e.SetSection(d, SH_SIZE, e.Section(d, SH_SIZE) - 2);
       }},
      {".data's end two bytes past its segment's memory: at its own address",
       [](sElfEditor& e) {
         const std::size_t d = e.SectionNamed(".data");
         // Without the shorter size, the end moves 2 bytes past the segment's memory, so the
         // segment no longer holds the section.
         e.SetSection(d, SH_ADDR, e.Section(d, SH_ADDR) + 2);
       }},
      {"every physical address 0 with two PT_LOAD segments: each section at its own address",
       [](sElfEditor& e) {
         for (std::size_t i = 0; i < e.Header(E_PHNUM); ++i) e.SetSegment(i, P_PADDR, 0);
         // Type 4 takes the last entry out of the loadable segments, so that the rule for physical
         // addresses that are all 0 is tried with another number of them.
         e.SetSegment(e.Header(E_PHNUM) - 1, P_TYPE, 4);  // PT_NOTE
       }},
      {"two PT_LOAD segments hold .data: the first in the table places it",
       [](sElfEditor& e) {
         // The last entry gets the extent of .data's segment but keeps the type it has. Its
         // physical address lies 0x100 higher, so the load address tells which of the two placed
         // .data.
         const std::size_t data = e.SegmentOf(".data");
         const std::size_t last = e.Header(E_PHNUM) - 1;
         for (const sField& f : {P_OFFSET, P_VADDR, P_FILESZ, P_MEMSZ}) {
           e.SetSegment(last, f, e.Segment(data, f));
         }
         e.SetSegment(last, P_PADDR, e.Segment(data, P_PADDR) + 0x100);
       }},
      {".data two bytes later in the file, its end past its segment's file image: own address",
       [](sElfEditor& e) {
         const std::size_t d = e.SectionNamed(".data");
         // The size stays as it is, unlike in the variant with the same shift further up, so two
         // bytes stick out of the segment's file image.
         e.SetSection(d, SH_OFFSET, e.Section(d, SH_OFFSET) + 2);
       }},
      {"section 0 allocated and holding bytes: still no data",
       [](sElfEditor& e) {
         // Type 1 is PROGBITS and flag 2 is ALLOC, which would make any other section data. Index
         // 0 alone keeps it out.
         e.SetSection(0, SH_TYPE, 1);
         e.SetSection(0, SH_FLAGS, 2);
         e.SetSection(0, SH_SIZE, 4);
       }},
      {".calib one byte long",
       [](sElfEditor& e) { e.SetSection(e.SectionNamed(".calib"), SH_SIZE, 1); }},
      {".data's bytes outside its segment: at its own address",
       [](sElfEditor& e) {
         const std::size_t d = e.SectionNamed(".data");
         // The address still lies in the old segment while the bytes are those of .calib, outside
         // every segment. The size of 8 matches .calib, so the bytes exist in the file.
         e.SetSection(d, SH_OFFSET, e.Section(e.SectionNamed(".calib"), SH_OFFSET));
         e.SetSection(d, SH_SIZE, 8);
       }},
      {".rodata's address outside its segment: at its own address",
       [](sElfEditor& e) {
         const std::size_t r = e.SectionNamed(".rodata");
         // The reverse case: the bytes stay inside the segment and the address leaves it. Both
         // have to lie inside for the segment to place the section.
         e.SetSection(r, SH_ADDR, e.Section(r, SH_ADDR) + 0x10000);
       }},
      {".data writable but not allocated, .rodata NOBITS, .text of type NULL: none of them data",
       [](sElfEditor& e) {
         // Three ways for a section not to be data: no ALLOC flag, type 8 (NOBITS), which has no
         // bytes in the file, and type 0 (NULL).
         e.SetSection(e.SectionNamed(".data"), SH_FLAGS, 1);  // writable only
         e.SetSection(e.SectionNamed(".rodata"), SH_TYPE, 8);
         e.SetSection(e.SectionNamed(".text"), SH_TYPE, 0);
       }},
      {"an executable made a shared object and the other way",
       [](sElfEditor& e) { e.SetHeader(E_TYPE, e.Header(E_TYPE) == 2 ? 3 : 2); }},
      {"a relocatable file whose sections have their addresses: read as linked",
       [](sElfEditor& e) { e.SetHeader(E_TYPE, 1); }},
      {"a relocatable file with one section away from 0: read",
       [](sElfEditor& e) {
         e.SetHeader(E_TYPE, 1);
         // A relocatable file normally has no segments, so they go as well. One allocated section
         // away from 0 is enough for the file to count as placed; with all of them at 0 it is
         // refused, as the malformed rows show.
         e.SetHeader(E_PHNUM, 0);
         const std::size_t calib = e.SectionNamed(".calib");
         for (std::size_t i = 1; i < e.Header(E_SHNUM); ++i) {
           if (i != calib) e.SetSection(i, SH_ADDR, 0);
         }
       }},
      // Ties of load addresses: objcopy puts a section after those before it in the table when
      // it starts at or above the last one, else before the first one that starts at or above.
      {".calib at .text's address, .data between them higher: .text's bytes win",
       [](sElfEditor& e) {
         // .calib lies outside every segment, so its address is its load address. It comes last in
         // the table but starts below .data, so it is put before .text, and .text is written over
         // it.
         e.SetSection(e.SectionNamed(".calib"), SH_ADDR,
                      e.Section(e.SectionNamed(".text"), SH_ADDR));
       }},
      {"the same with .calib and .text swapped in the table: .calib's bytes win",
       [](sElfEditor& e) {
         const std::size_t text = e.SectionNamed(".text");
         const std::size_t calib = e.SectionNamed(".calib");
         // The address is set before the swap, while the two indexes still mean what their names
         // say. Afterwards .text is the later entry and is put before .calib, so .calib is written
         // last.
         e.SetSection(calib, SH_ADDR, e.Section(text, SH_ADDR));
         e.SwapSections(text, calib);
       }},
      {".calib at .data's load address, .data the last one before it: .calib's bytes win",
       [](sElfEditor& e) {
         // The load address of .data differs between fixtures, so the reader itself supplies it.
         // .calib then starts exactly at the last section before it, goes behind it and is written
         // last.
         const sElfContent content = ReadElfFile(e.bytes.data(), e.bytes.size());
         for (const sElfSection& section : content.sections) {
           if (section.name == ".data") {
             e.SetSection(e.SectionNamed(".calib"), SH_ADDR, section.loadAddress);
           }
         }
       }},
  };
  return variants;
}

TEST(ElfReader, VariantsOfTheFixturesAreRead) {
  // Known answers for the first fixture; the comparison with objcopy below covers all of them.
  const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> loads = {
      {"as linked", {0x40000, 0x40024, 0x40034, 0x70000}},
      {"every physical address 0: each section at its own address",
       {0x40000, 0x40024, 0x40000000, 0x70000}},
      {"a lone PT_LOAD at physical address 0: its sections from 0", {0, 0x24, 0x40000000, 0x70000}},
      {"the code's segment at physical address 0, the others not: its sections from 0",
       {0, 0x24, 0x40034, 0x70000}},
      {"the data's segment one byte short in the file: .data at its own address",
       {0x40000, 0x40024, 0x40000000, 0x70000}},
      {".data two bytes later in the file: its load address follows the offset",
       {0x40000, 0x40024, 0x40036, 0x70000}},
      {".data two bytes later in memory: its load address does not move",
       {0x40000, 0x40024, 0x40034, 0x70000}},
  };
  // The name selects the variant. A name without a match would leave the fixture as linked, so the
  // names in this table have to follow those in Variants.
  for (const auto& [name, expected] : loads) {
    SCOPED_TRACE(name);
    sElfEditor editor{ReadFixture("ppc_vle.elf")};
    for (const sVariant& v : Variants()) {
      if (v.name == name) v.change(editor);
    }
    const sElfContent content = Read(editor.bytes);
    ASSERT_EQ(content.error, "");
    std::vector<std::uint32_t> got;
    // The order is that of the section table: .text, .rodata, .data, .calib.
    for (const sElfSection& s : content.sections) got.push_back(s.loadAddress);
    EXPECT_EQ(got, expected);
  }
}

// Either byte order, and section and segment counts kept in section 0 when the header's
// fields cannot hold them, read the same.
TEST(ElfReader, ByteOrderAndCountsInSectionZero) {
  for (const char* name : FIXTURES) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFixture(name);
    const std::vector<sSectionRow> rows = RowsOf(Read(file));
    ASSERT_FALSE(rows.empty());

    sElfEditor swapped{file};
    swapped.SwapByteOrder();
    // Makes sure that the file really changed its byte order; otherwise the comparison below would
    // hold for an unchanged file too.
    ASSERT_NE(swapped.Big(), sElfEditor{file}.Big());
    EXPECT_EQ(Read(swapped.bytes).error, "");
    EXPECT_EQ(RowsOf(Read(swapped.bytes)), rows);

    sElfEditor extended{file};
    // Section 0 takes the true values first, while the header still holds them: the section count
    // in its size, the name table's index in its link and the segment count in its info.
    extended.SetSection(0, SH_SIZE, extended.Header(E_SHNUM));
    extended.SetSection(0, SH_LINK, extended.Header(E_SHSTRNDX));
    extended.SetSection(0, SH_INFO, extended.Header(E_PHNUM));
    // A count of 0 and the value 0xFFFF in the other two fields tell the reader to look in section
    // 0.
    extended.SetHeader(E_SHNUM, 0);
    extended.SetHeader(E_SHSTRNDX, 0xFFFF);
    extended.SetHeader(E_PHNUM, 0xFFFF);
    EXPECT_EQ(Read(extended.bytes).error, "");
    EXPECT_EQ(RowsOf(Read(extended.bytes)), rows);
  }
}

#if !defined(_WIN32)  // runs objcopy (binutils) of the host through its shell
// The exit status of the command, or 128 when the shell did not end normally, so that a crash
// cannot pass for success.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool HaveObjcopy() {
  return Shell("command -v objcopy >/dev/null 2>&1") == 0;
}

// The bytes at their addresses in what objcopy -O srec writes for the file.
ByteMap ObjcopyImage(const TempDir& dir, const Bytes& file) {
  // The directory is shared between calls, and each call overwrites both files. The failures
  // recorded here do not stop the test; they appear under the caller's trace, which names the
  // fixture and the variant.
  dir.Write("in.elf", std::string(file.begin(), file.end()));
  const std::string in = "cd '" + dir.path() + "' && ";
  EXPECT_EQ(Shell(in + "objcopy -O srec in.elf out.srec 2>/dev/null"), 0);
  std::string error;
  const ByteMap image = ParseSRecords(dir.Read("out.srec"), &error);
  EXPECT_EQ(error, "");
  return image;
}

// Every fixture, every variant of it, and each in the other byte order: the bytes at their
// addresses are those that objcopy -O srec writes. Needs objcopy (binutils) on the host.
TEST(ElfReader, SameBytesAsObjcopy) {
  if (!HaveObjcopy()) GTEST_SKIP() << "no objcopy";
  TempDir dir;
  for (const char* name : FIXTURES) {
    for (const sVariant& variant : Variants()) {
      for (const bool swap : {false, true}) {
        SCOPED_TRACE(std::string(name) + ", " + variant.name + (swap ? ", other byte order" : ""));
        sElfEditor editor{ReadFixture(name)};
        variant.change(editor);
        // Swapped after the change, so that the tables are reversed as the variant left them, with
        // its counts and entries.
        if (swap) editor.SwapByteOrder();
        const ByteMap expected = ObjcopyImage(dir, editor.bytes);
        const sElfContent content = Read(editor.bytes);
        ASSERT_EQ(content.error, "");
        // The maps must agree in full: a byte at an address that objcopy does not write fails just
        // as a missing or a different one does.
        EXPECT_EQ(ImageOf(content, editor.bytes), expected);
      }
    }
  }
}
#endif

}  // namespace

namespace {

// The phrase is the whole error text and is compared as such, so a new wording in the reader has
// to be repeated here and in the other tests that quote it.
struct sMalformedRow {
  std::string name;
  const char* fixture;
  std::function<void(sElfEditor&)> change;
  std::string phrase;
};

// Used for sums that wrap. A table offset of U64_MAX - 8 plus one header of 64 bytes comes to 55
// in 64 bits, which a plain comparison with the file size would accept.
const std::uint64_t U64_MAX = ~std::uint64_t{0};

TEST(ElfReader, MalformedFilesAreRefusedWithTheirPhrase) {
  const std::vector<sMalformedRow> rows = {
      {"three bytes of the magic number", "ppc_vle.elf", [](sElfEditor& e) { e.bytes.resize(3); },
       "the file does not start with the ELF magic number"},
      {"magic byte 0 wrong", "arm.elf", [](sElfEditor& e) { e.bytes[0] = 0x7E; },
       "the file does not start with the ELF magic number"},
      {"magic byte 1 wrong", "arm.elf", [](sElfEditor& e) { e.bytes[1] = 'e'; },
       "the file does not start with the ELF magic number"},
      {"magic byte 2 wrong", "arm.elf", [](sElfEditor& e) { e.bytes[2] = 'l'; },
       "the file does not start with the ELF magic number"},
      {"magic byte 3 wrong", "arm.elf", [](sElfEditor& e) { e.bytes[3] = 'f'; },
       "the file does not start with the ELF magic number"},
      {"the magic number alone", "arm.elf", [](sElfEditor& e) { e.bytes.resize(4); },
       "the file is too short for an ELF header"},
      {"six bytes of an ELF header", "ppc_vle.elf", [](sElfEditor& e) { e.bytes.resize(6); },
       "the file is too short for an ELF header"},
      {"an ELF32 header one byte short", "ppc_vle.elf", [](sElfEditor& e) { e.bytes.resize(51); },
       "the file is too short for an ELF header"},
      {"an ELF64 header one byte short", "x86_64.elf", [](sElfEditor& e) { e.bytes.resize(63); },
       "the file is too short for an ELF header"},
      {"an ELF32 header alone", "ppc_vle.elf", [](sElfEditor& e) { e.bytes.resize(52); },
       "the section table lies past the end of the file"},
      {"an ELF64 header alone", "x86_64.elf", [](sElfEditor& e) { e.bytes.resize(64); },
       "the section table lies past the end of the file"},
      {"class 0", "arm.elf", [](sElfEditor& e) { e.bytes[4] = 0; },
       "the ELF class is neither 32-bit nor 64-bit"},
      {"class 3", "arm.elf", [](sElfEditor& e) { e.bytes[4] = 3; },
       "the ELF class is neither 32-bit nor 64-bit"},
      {"byte order 3", "x86_64.elf", [](sElfEditor& e) { e.bytes[5] = 3; },
       "the byte order is neither little-endian nor big-endian"},
      {"version 2", "x86_64.elf", [](sElfEditor& e) { e.bytes[6] = 2; },
       "the ELF version is not 1"},
      {"a compiler's object", "x86_64.o", [](sElfEditor&) {},
       "the file is a relocatable object, which has no addresses until it is linked"},
      {"a relocatable file whose allocated sections all lie at 0", "ppc_vle.elf",
       [](sElfEditor& e) {
         e.SetHeader(E_TYPE, 1);
         for (std::size_t i = 1; i < e.Header(E_SHNUM); ++i) e.SetSection(i, SH_ADDR, 0);
         // An address on a section that is not allocated says nothing about where data goes, so
         // this one must not make the file count as linked.
         e.SetSection(e.SectionNamed(".symtab"), SH_ADDR, 0x1000);  // not allocated
       },
       "the file is a relocatable object, which has no addresses until it is linked"},
      {"the same with only .bss away from 0", "ppc_vle.elf",
       [](sElfEditor& e) {
         e.SetHeader(E_TYPE, 1);
         for (std::size_t i = 1; i < e.Header(E_SHNUM); ++i) e.SetSection(i, SH_ADDR, 0);
         e.SetSection(e.SectionNamed(".bss"), SH_ADDR, 0x1000);
         // Of type NULL the entry is unused, so its address does not count either, although its
         // flags are unchanged.
         e.SetSection(e.SectionNamed(".bss"), SH_TYPE, 0);  // of type NULL
       },
       "the file is a relocatable object, which has no addresses until it is linked"},
      {"a core file", "x86_64.elf", [](sElfEditor& e) { e.SetHeader(E_TYPE, 4); },
       "the file is neither an executable nor a shared object"},
      {"no section table", "arm.elf", [](sElfEditor& e) { e.SetHeader(E_SHOFF, 0); },
       "the file has no section table"},
      {"no section in the table, none in section 0", "arm.elf",
       [](sElfEditor& e) { e.SetHeader(E_SHNUM, 0); }, "the file has no section table"},
      {"section headers one byte short", "ppc_vle.elf",
       [](sElfEditor& e) { e.SetHeader(E_SHENTSIZE, 39); },
       "the section table entries are shorter than a section header"},
      {"ELF64 section headers one byte short", "x86_64.elf",
       [](sElfEditor& e) { e.SetHeader(E_SHENTSIZE, 63); },
       "the section table entries are shorter than a section header"},
      {"the section table's last byte past the end", "arm.elf",
       [](sElfEditor& e) { e.bytes.pop_back(); },
       "the section table lies past the end of the file"},
      {"the first section header cut short", "arm.elf",
       [](sElfEditor& e) {
         // Ten bytes remain, too few for a header of 40.
         e.SetHeader(E_SHOFF, e.bytes.size() - 10);
         e.SetHeader(E_SHNUM, 1);
       },
       "the section table lies past the end of the file"},
      {"a cut first section header that would hold the count", "arm.elf",
       [](sElfEditor& e) {
         e.SetHeader(E_SHOFF, e.bytes.size() - 10);
         // With a count of 0 the reader has to fetch the count from section 0, so it must check
         // that this first header fits before it reads it.
         e.SetHeader(E_SHNUM, 0);
       },
       "the section table lies past the end of the file"},
      {"a lone section header at the very end", "arm.elf",
       [](sElfEditor& e) {
         // 40 bytes are exactly one ELF32 section header, so the table passes the bounds check,
         // and the refusal is the next one, about the name table.
         e.SetHeader(E_SHOFF, e.bytes.size() - 40);
         e.SetHeader(E_SHNUM, 1);
         e.SetHeader(E_SHSTRNDX, 0);
       },
       "the file has no section name string table"},
      {"the section table starts past the end", "ppc_vle.elf",
       [](sElfEditor& e) { e.SetHeader(E_SHOFF, 0xFFFFFFFF); },
       "the section table lies past the end of the file"},
      {"a section table offset that overflows", "x86_64.elf",
       [](sElfEditor& e) { e.SetHeader(E_SHOFF, U64_MAX - 8); },
       "the section table lies past the end of the file"},
      {"a section count in section 0 that overflows", "x86_64.elf",
       [](sElfEditor& e) {
         // 2^63 - 1 headers of 64 bytes come to 2^64 - 64 in 64 bits, and adding the table's
         // offset wraps again to a place inside the file. The count has to be checked without
         // relying on the product.
         e.SetSection(0, SH_SIZE, U64_MAX / 2);
         e.SetHeader(E_SHNUM, 0);
       },
       "the section table lies past the end of the file"},
      {"program headers one byte short", "arm.elf",
       [](sElfEditor& e) { e.SetHeader(E_PHENTSIZE, 31); },
       "the segment table entries are shorter than a program header"},
      {"ELF64 program headers one byte short", "x86_64.elf",
       [](sElfEditor& e) { e.SetHeader(E_PHENTSIZE, 55); },
       "the segment table entries are shorter than a program header"},
      {"the segment table past the end", "ppc_vle.elf",
       [](sElfEditor& e) { e.SetHeader(E_PHOFF, e.bytes.size() - 31); },
       "the segment table lies past the end of the file"},
      {"a segment table offset that overflows", "x86_64.elf",
       [](sElfEditor& e) { e.SetHeader(E_PHOFF, U64_MAX - 8); },
       "the segment table lies past the end of the file"},
      {"a segment count in section 0 past the end", "arm.elf",
       [](sElfEditor& e) {
         // 0xFFFFFFFF program headers of 32 bytes need more than 32 bits for their total size, so
         // this also fails a reader that multiplies in 32 bits.
         e.SetSection(0, SH_INFO, 0xFFFFFFFF);
         e.SetHeader(E_PHNUM, 0xFFFF);
       },
       "the segment table lies past the end of the file"},
      {"no section name string table", "arm.elf", [](sElfEditor& e) { e.SetHeader(E_SHSTRNDX, 0); },
       "the file has no section name string table"},
      {"a string table index one past the last section", "ppc_vle.elf",
       [](sElfEditor& e) { e.SetHeader(E_SHSTRNDX, e.Header(E_SHNUM)); },
       "the section name string table index is out of range"},
      {"a string table index in section 0 out of range", "x86_64.elf",
       [](sElfEditor& e) {
         e.SetSection(0, SH_LINK, 0x10000);
         e.SetHeader(E_SHSTRNDX, 0xFFFF);
       },
       "the section name string table index is out of range"},
      {"the string table one byte past the end", "ppc_vle.elf",
       [](sElfEditor& e) {
         const std::size_t s = e.Header(E_SHSTRNDX);
         // Offset plus size comes to the file size plus 1, the smallest excess there is.
         e.SetSection(s, SH_SIZE, e.bytes.size() + 1 - e.Section(s, SH_OFFSET));
       },
       "the section name string table lies past the end of the file"},
      {"a string table whose offset and size overflow", "x86_64.elf",
       [](sElfEditor& e) { e.SetSection(e.Header(E_SHSTRNDX), SH_SIZE, U64_MAX); },
       "the section name string table lies past the end of the file"},
      {"a name offset past the string table", "arm.elf",
       [](sElfEditor& e) {
         // An offset equal to the table's size is the first one outside it.
         e.SetSection(e.SectionNamed(".data"), SH_NAME, e.Section(e.Header(E_SHSTRNDX), SH_SIZE));
       },
       "section 4 has a name outside the section name string table"},
      {"a name without its end in the string table", "ppc_vle.elf",
       [](sElfEditor& e) {
         const std::size_t t = e.SectionNamed(".text");
         const std::size_t s = e.Header(E_SHSTRNDX);
         // The table now ends right after the five characters of .text, before the zero byte that
         // would end the name.
         e.SetSection(s, SH_SIZE, e.Section(t, SH_NAME) + 5);
       },
       "section 1 has a name outside the section name string table"},
      {"a name without its end near the end of a long string table", "arm.elf",
       [](sElfEditor& e) {
         const std::size_t s = e.Header(E_SHSTRNDX);
         // The name starts 100 bytes before the end of a table of 4100, so it stays far below the
         // limit of 4096 characters. What is wrong is the missing end and not the length. The
         // index is looked up before the table moves.
         e.SetSection(e.SectionNamed(".vectors"), SH_NAME, 4000);
         // The new table starts at the present end of the file, so the offset is taken before the
         // resize below adds the bytes.
         e.SetSection(s, SH_OFFSET, e.bytes.size());
         e.SetSection(s, SH_SIZE, 4100);
         e.bytes.resize(e.bytes.size() + 4100, 'n');
       },
       "section 1 has a name outside the section name string table"},
      {"an empty string table at the very end of the file", "arm.elf",
       [](sElfEditor& e) {
         const std::size_t s = e.Header(E_SHSTRNDX);
         e.SetSection(s, SH_OFFSET, e.bytes.size());
         // In a table of size 0 even name offset 0 lies outside, so the first named section is the
         // one reported.
         e.SetSection(s, SH_SIZE, 0);
       },
       "section 1 has a name outside the section name string table"},
      {"4096 characters without an end up to the end of the string table", "arm.elf",
       [](sElfEditor& e) {
         const std::size_t s = e.Header(E_SHSTRNDX);
         e.SetSection(e.SectionNamed(".vectors"), SH_NAME, 0);
         e.SetSection(s, SH_OFFSET, e.bytes.size());
         // 4096 characters would be allowed, but the table ends where the zero byte should be. The
         // phrase is therefore the one for a name outside the table and not the one for a long
         // name.
         e.SetSection(s, SH_SIZE, 4096);
         e.bytes.resize(e.bytes.size() + 4096, 'n');
       },
       "section 1 has a name outside the section name string table"},
      {"a name of 4097 characters", "arm.elf",
       [](sElfEditor& e) {
         const std::size_t s = e.Header(E_SHSTRNDX);
         e.SetSection(e.SectionNamed(".vectors"), SH_NAME, 0);
         e.SetSection(s, SH_OFFSET, e.bytes.size());
         // 4097 characters and the zero byte. The name is complete and one character over the
         // limit, which calls for the other phrase.
         e.SetSection(s, SH_SIZE, 4098);
         e.bytes.resize(e.bytes.size() + 4098, 'n');
         e.bytes.back() = 0;
       },
       "section 1 has a name longer than 4096 characters"},
      {"a section's last byte past the end", "ppc_vle.elf",
       [](sElfEditor& e) {
         const std::size_t c = e.SectionNamed(".calib");
         e.SetSection(c, SH_SIZE, e.bytes.size() + 1 - e.Section(c, SH_OFFSET));
       },
       "the bytes of section 5 (.calib) lie past the end of the file"},
      {"a section whose offset and size overflow", "x86_64.elf",
       [](sElfEditor& e) { e.SetSection(e.SectionNamed(".text"), SH_SIZE, U64_MAX - 0x80); },
       "the bytes of section 1 (.text) lie past the end of the file"},
      {"a section past the end, named in control characters", "arm.elf",
       [](sElfEditor& e) {
         const std::size_t t = e.SectionNamed(".text");
         // The line feed replaces the first character of the name, and the message then gives the
         // index alone. The section is looked up before that, since its old name no longer finds
         // it.
         e.bytes[e.Section(e.Header(E_SHSTRNDX), SH_OFFSET) + e.Section(t, SH_NAME)] = '\n';
         e.SetSection(t, SH_OFFSET, e.bytes.size());
       },
       "the bytes of section 2 lie past the end of the file"},
      {"a load address of 0x100000000", "x86_64.elf",
       [](sElfEditor& e) { e.SetSegment(e.SegmentOf(".data"), P_PADDR, 0x100000000); },
       "section 3 (.data) loads at an address beyond 0xFFFFFFFF"},
      {"a load address that overflows 64 bits", "x86_64.elf",
       [](sElfEditor& e) { e.SetSegment(e.SegmentOf(".data"), P_PADDR, U64_MAX - 0x20); },
       "section 3 (.data) loads at an address beyond 0xFFFFFFFF"},
      {"a section at 0x100000000 outside every segment", "x86_64.elf",
       [](sElfEditor& e) { e.SetSection(e.SectionNamed(".calib"), SH_ADDR, 0x100000000); },
       "section 5 (.calib) has an address beyond 0xFFFFFFFF"},
      {"an address beyond 32 bits loaded below them", "x86_64.elf",
       [](sElfEditor& e) {
         const std::size_t s = e.SegmentOf(".data");
         // Segment and section move together, so .data stays inside its segment and its load
         // address stays low. The address alone is what the reader refuses.
         e.SetSegment(s, P_VADDR, 0xFFFFFFFF80000000);
         e.SetSection(e.SectionNamed(".data"), SH_ADDR, 0xFFFFFFFF80000000);
       },
       "section 3 (.data) has an address beyond 0xFFFFFFFF"},
      {"an ELF32 section whose last byte lies beyond 0xFFFFFFFF", "ppc_vle.elf",
       [](sElfEditor& e) { e.SetSegment(e.SegmentOf(".data"), P_PADDR, 0xFFFFFFF8); },
       "section 3 (.data) ends beyond 0xFFFFFFFF"},
      {"an ELF32 load address past 32 bits", "ppc_vle.elf",
       [](sElfEditor& e) {
         const std::size_t d = e.SectionNamed(".data");
         e.SetSegment(e.SegmentOf(".data"), P_PADDR, 0xFFFFFFFF);
         // The load address is 0xFFFFFFFF + 2 = 0x100000001, which would wrap to 1 in 32 bits. The
         // size shrinks by 2 so that .data stays in the segment and the sum is made at all.
         e.SetSection(d, SH_OFFSET, e.Section(d, SH_OFFSET) + 2);
         e.SetSection(d, SH_SIZE, e.Section(d, SH_SIZE) - 2);
       },
       "section 3 (.data) loads at an address beyond 0xFFFFFFFF"},
  };
  for (const sMalformedRow& row : rows) {
    SCOPED_TRACE(row.name);
    sElfEditor editor{ReadFixture(row.fixture)};
    row.change(editor);
    // A buffer of exactly the file's size, so that the sanitizers see any read past it.
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[editor.bytes.size()]);
    std::copy(editor.bytes.begin(), editor.bytes.end(), exact.get());
    const sElfContent content = ReadElfFile(exact.get(), editor.bytes.size());
    EXPECT_EQ(content.error, row.phrase);
    // A refused file must hand out no sections, so that a caller cannot go on with half a result.
    EXPECT_TRUE(content.sections.empty());
  }
}

// The last bytes that a section or a string may take still read.
TEST(ElfReader, TablesAndSectionsReachingTheEndOfTheFile) {
  sElfEditor editor{ReadFixture("ppc_vle.elf")};
  const std::size_t c = editor.SectionNamed(".calib");
  const std::size_t s = editor.Header(E_SHSTRNDX);
  // .calib's bytes and the name table moved to the very end of the file.
  const Bytes calib(editor.bytes.begin() + editor.Section(c, SH_OFFSET),
                    editor.bytes.begin() + editor.Section(c, SH_OFFSET) + 8);
  // Both pieces are copied out before anything is appended, because the insertions below may move
  // the vector's storage.
  const Bytes names(
      editor.bytes.begin() + editor.Section(s, SH_OFFSET),
      editor.bytes.begin() + editor.Section(s, SH_OFFSET) + editor.Section(s, SH_SIZE));
  // The offset is set first: the size before the insertion is where the new bytes begin. .calib
  // follows after the names, so it is the one that ends with the file.
  editor.SetSection(s, SH_OFFSET, editor.bytes.size());
  editor.bytes.insert(editor.bytes.end(), names.begin(), names.end());
  editor.SetSection(c, SH_OFFSET, editor.bytes.size());
  editor.bytes.insert(editor.bytes.end(), calib.begin(), calib.end());
  const sElfContent content = Read(editor.bytes);
  ASSERT_EQ(content.error, "");
  ASSERT_EQ(content.sections.size(), 4u);
  EXPECT_EQ(content.sections[3].name, ".calib");
  EXPECT_EQ(content.sections[3].offset + 8, editor.bytes.size());
  // A name of 4096 characters is read.
  {
    sElfEditor named = editor;
    named.SetSection(named.SectionNamed(".text"), SH_NAME, 0);
    named.SetSection(s, SH_OFFSET, named.bytes.size());
    // 4096 characters and the zero byte, the longest name that is accepted; one character more is
    // a row in the malformed files above.
    named.SetSection(s, SH_SIZE, 4097);
    named.bytes.resize(named.bytes.size() + 4097, 'n');
    named.bytes.back() = 0;
    const sElfContent long_name = Read(named.bytes);
    ASSERT_EQ(long_name.error, "");
    // Compared inside EXPECT_TRUE, so a failure does not print 4096 characters twice.
    EXPECT_TRUE(long_name.sections[0].name == std::string(4096, 'n'));
  }
  // One byte at 0xFFFFFFFF, outside every segment, is read.
  {
    sElfEditor last = editor;
    last.SetSection(c, SH_ADDR, 0xFFFFFFFF);
    // The last byte is at address + size - 1 = 0xFFFFFFFF, still within 32 bits, although address
    // + size is not.
    last.SetSection(c, SH_SIZE, 1);
    ASSERT_EQ(Read(last.bytes).error, "");
    EXPECT_EQ(Read(last.bytes).sections[3].loadAddress, 0xFFFFFFFFu);
  }
  // A section that ends at 0xFFFFFFFF is read; one byte more is not.
  editor.SetSection(c, SH_ADDR, 0xFFFFFFF8);
  // Eight bytes from 0xFFFFFFF8 end exactly at 0xFFFFFFFF. From 0xFFFFFFF9 the last one would lie
  // at 0x100000000.
  ASSERT_EQ(Read(editor.bytes).error, "");
  EXPECT_EQ(Read(editor.bytes).sections[3].loadAddress, 0xFFFFFFF8u);
  editor.SetSection(c, SH_ADDR, 0xFFFFFFF9);
  EXPECT_EQ(Read(editor.bytes).error, "section 5 (.calib) ends beyond 0xFFFFFFFF");
}

// Random damage to the fixtures' headers and tables, and random truncation: whatever comes
// out, the reader stays inside the buffer (the asan preset checks that), and what it accepts
// is consistent: every section lies inside the file and below 2^32, and a refusal is a
// phrase in lower case without a final full stop.
TEST(ElfReader, RandomDamageNeverReadsOutsideTheFile) {
  // The fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(21);
  for (const char* name : FIXTURES) {
    SCOPED_TRACE(name);
    const Bytes original = ReadFixture(name);
    // An undamaged copy supplies the places and lengths of the tables. The lengths serve as
    // divisors below, so each region must have at least one byte.
    const sElfEditor plain{original};
    // Header, both tables and the name table: where the damage is worth most.
    std::vector<std::pair<std::size_t, std::size_t>> regions = {
        {0, plain.Is64() ? 64 : 52},
        {plain.Header(E_PHOFF), plain.Header(E_PHNUM) * plain.Header(E_PHENTSIZE)},
        {plain.Header(E_SHOFF), plain.Header(E_SHNUM) * plain.Header(E_SHENTSIZE)}};
    std::size_t accepted = 0;
    for (int round = 0; round < 4000; ++round) {
      Bytes bytes = original;
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < changes; ++k) {
        // A region is chosen first and a byte in it second, so the short header is hit about as
        // often as the much longer section table.
        const auto& [start, length] = regions[random() % regions.size()];
        const std::size_t at = start + random() % length;
        switch (random() % 3) {
          case 0:
            bytes[at] = static_cast<std::uint8_t>(random());
            break;
          case 1:
            // A single flipped bit keeps a field close to its old value, while the other two cases
            // put in a random byte or an extreme one.
            bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
          default:
            bytes[at] = (random() % 2) ? 0xFF : 0;
            break;
        }
      }
      // About one round in four is also cut, to any length from 0 to the full size.
      if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 1));
      const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + 1]);
      std::copy(bytes.begin(), bytes.end(), exact.get());
      const sElfContent content = ReadElfFile(exact.get(), bytes.size());
      if (content.error.empty()) {
        ++accepted;
        for (const sElfSection& s : content.sections) {
          ASSERT_GT(s.size, 0u);
          ASSERT_LE(s.offset + s.size, bytes.size());
          // Summed in 64 bits, since the sum of two 32-bit values could wrap and look small. The
          // size was found to be above 0 first, so the subtraction cannot go below the load
          // address.
          ASSERT_LE(std::uint64_t{s.loadAddress} + s.size - 1, 0xFFFFFFFFu);
        }
      } else {
        ASSERT_TRUE(content.sections.empty());
        // There is a last character to look at, because this branch is taken for a non-empty
        // error.
        ASSERT_NE(content.error.back(), '.');
        ASSERT_TRUE(content.error[0] >= 'a' && content.error[0] <= 'z') << content.error;
      }
    }
    // Damage that leaves a readable file is common enough for both sides to be exercised.
    EXPECT_GT(accepted, 100u);
    // Both bounds are needed: with nearly all files refused the checks on sections would hardly
    // run, and with nearly all accepted the checks on phrases would not.
    EXPECT_LT(accepted, 3900u);
  }
}

}  // namespace

namespace {

// A refusal names the section by its index, and by its name too when that is plain printable
// text of at most 64 characters.
TEST(ElfReader, RefusalsNameTheSectionWhenItsNameIsPlain) {
  // The limits from both sides: 64 characters are shown and 65 are not; ~ (0x7E) and ! (0x21) are
  // shown, while the space, 0x7F, 0x80 and an empty name are not.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {std::string(64, 'n'), "section 2 (" + std::string(64, 'n') + ")"},
      {std::string(65, 'n'), "section 2"},
      {"~.text!", "section 2 (~.text!)"},
      {".te xt", "section 2"},
      {".te\x7Fxt", "section 2"},
      {".te\x80xt", "section 2"},
      {"", "section 2"},
  };
  for (const auto& [name, label] : rows) {
    SCOPED_TRACE(label);
    sElfEditor e{ReadFixture("arm.elf")};
    const std::size_t text = e.SectionNamed(".text");
    const std::size_t vectors = e.SectionNamed(".vectors");
    const std::size_t s = e.Header(E_SHSTRNDX);
    // A string table of its own at the end of the file, with the name at offset 1; .text's bytes
    // past the end.
    e.SetSection(text, SH_NAME, 1);
    e.SetSection(s, SH_OFFSET, e.bytes.size());
    // One zero byte, the name and its own zero byte, hence the length plus 2.
    e.SetSection(s, SH_SIZE, name.size() + 2);
    e.bytes.push_back(0);
    e.bytes.insert(e.bytes.end(), name.begin(), name.end());
    e.bytes.push_back(0);
    // Offset 0 is the zero byte, an empty but valid name. With its old offset, .vectors at index 1
    // could point outside the small new table and be refused before .text.
    e.SetSection(vectors, SH_NAME, 0);
    // 8 bytes remain in the file for the 0x20 bytes of .text, so it runs 24 bytes past the end.
    e.SetSection(text, SH_OFFSET, e.bytes.size() - 8);
    EXPECT_EQ(Read(e.bytes).error, "the bytes of " + label + " lie past the end of the file");
  }
}

}  // namespace

#if !defined(_WIN32)  // runs objcopy (binutils) of the host through its shell
namespace {

// The last line of a text, without its line end.
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Without a line feed in the text, rfind gives npos, and npos + 1 is 0, so the whole text is
  // returned.
  return text.substr(text.rfind('\n') + 1);
}

// The tool reads an ELF file as objcopy does: on the file and on objcopy's S-records of it,
// under one file name in two folders, it prints the same report (where sections overlap, both
// keep the bytes of the one that objcopy writes last; bytes of a segment that belong to no
// section are not loaded), and the patched file of the ELF ends in the termination record
// that objcopy writes in S3 records. A compiler's object is refused.
TEST(ElfInput, ReadAsObjcopyReadsIt) {
  if (!HaveObjcopy()) GTEST_SKIP() << "no objcopy";
  struct sInputRow {
    std::string name;
    const char* fixture;
    std::function<void(sElfEditor&)> change;
    std::string refusal;  // the phrase of the message; empty: read as objcopy reads it
  };
  // Fetches a change from Variants by its exact name. An unknown name records a failure and gives
  // an empty function, which throws when the row calls it.
  const auto variant = [](const std::string& name) {
    for (const sVariant& v : Variants()) {
      if (v.name == name) return v.change;
    }
    ADD_FAILURE() << "no variant " << name;
    return std::function<void(sElfEditor&)>{};
  };
  // A relocatable file as objcopy -I srec -O elf32-big makes it from S-records at 0x40000 and
  // 0x60010 with the entry point 0x40100: one section per run of bytes, at its address.
  const auto fromSRecords = [](sElfEditor& e) {
    // Replaces the fixture's bytes altogether. An ASSERT in here leaves the lambda alone and not
    // the test, which then goes on with the bytes as they are.
    TempDir dir;
    dir.Write("in.srec",
              "S00600004844521B\n"
              "S31500040000000102030405060708090A0B0C0D0E0F6E\n"
              "S30D00040010001122334455667702\n"
              "S3090006001012345678CC\n"
              "S70500040100F5\n");
    ASSERT_EQ(Shell("cd '" + dir.path() + "' && objcopy -I srec -O elf32-big in.srec rel.elf"), 0);
    const std::string elf = dir.Read("rel.elf");
    e.bytes.assign(elf.begin(), elf.end());
    ASSERT_EQ(e.Header(E_TYPE), 1u);
    // The records at 0x40000 (16 bytes) and 0x40010 (8 bytes) adjoin and form one section; the one
    // at 0x60010 is the second.
    ASSERT_EQ(Read(e.bytes).sections.size(), 2u);
  };
  // The overlaps go by the linked load addresses: .text takes 0x24 bytes from 0x40000, .rodata
  // ends at 0x40034 and .data starts there. So .text at 0x40030 covers the start of .data, and
  // .data at 0x4002C the last 8 bytes of .rodata. The entry point 0x123456789A must come out as
  // 0x3456789A.
  const std::vector<sInputRow> rows = {
      {"as linked", "ppc_vle.elf", [](sElfEditor&) {}, ""},
      {"arm as linked", "arm.elf", [](sElfEditor&) {}, ""},
      {"x86-64 as linked, the entry point 0", "x86_64.elf", [](sElfEditor&) {}, ""},
      {"an entry point beyond 32 bits: its low 32 bits", "x86_64.elf",
       [](sElfEditor& e) { e.Set(24, 8, 0x123456789A); }, ""},
      {".text loaded over the start of .data", "ppc_vle.elf",
       [](sElfEditor& e) { e.SetSegment(e.SegmentOf(".text"), P_PADDR, 0x40030); }, ""},
      {".data loaded over the end of .rodata", "ppc_vle.elf",
       [](sElfEditor& e) { e.SetSegment(e.SegmentOf(".data"), P_PADDR, 0x4002C); }, ""},
      {"two bytes of padding after .text inside its segment: not data", "ppc_vle.elf",
       [](sElfEditor& e) {
         const std::size_t t = e.SectionNamed(".text");
         // The segment still holds the two bytes, but no section does any more. objcopy does not
         // write them, so the tool must not load them either.
         e.SetSection(t, SH_SIZE, e.Section(t, SH_SIZE) - 2);
       },
       ""},
      {".data loaded over the start of .text", "ppc_vle.elf",
       [](sElfEditor& e) { e.SetSegment(e.SegmentOf(".data"), P_PADDR, 0x3FFFC); }, ""},
      {"tie, .text first", "ppc_vle.elf",
       variant(".calib at .text's address, .data between them higher: .text's bytes win"), ""},
      {"tie, .calib first", "ppc_vle.elf",
       variant("the same with .calib and .text swapped in the table: .calib's bytes win"), ""},
      {"tie with the last section before", "ppc_vle.elf",
       variant(".calib at .data's load address, .data the last one before it: .calib's bytes win"),
       ""},
      {"relocatable, sections at their addresses", "ppc_vle.elf",
       variant("a relocatable file whose sections have their addresses: read as linked"), ""},
      {"relocatable, made by objcopy -I srec -O elf32-big", "ppc_vle.elf", fromSRecords, ""},
      {"a compiler's object", "x86_64.o", [](sElfEditor&) {},
       "the file is a relocatable object, which has no addresses until it is linked"},
  };
  // The input is named by a relative name and found in the folder the tool runs in. Both runs thus
  // have the same arguments, and the reports can be compared as they stand.
  const std::vector<std::string> settings = {"-t",  "cf", "-m",  "0x260",   "-ba", "0x40000",
                                             "-lo", "f",  "-mi", "3",       "-ea", "hs",
                                             "-as", "1",  "-s",  "firmware"};
  std::vector<std::string> patching = settings;
  for (const char* arg : {"--insert-address", "0x300000", "--patched-srecord-file", "patched"}) {
    patching.push_back(arg);
  }
  for (const sInputRow& row : rows) {
    SCOPED_TRACE(row.name);
    sElfEditor editor{ReadFixture(row.fixture)};
    row.change(editor);
    TempDir elf, srec;
    elf.Write("firmware", std::string(editor.bytes.begin(), editor.bytes.end()));
    const sProcessResult fromElf = RunTolvane(settings, elf.path());
    EXPECT_EQ(fromElf.err, "");
    if (!row.refusal.empty()) {
      EXPECT_EQ(fromElf.out, "Cannot read the ELF file, " + row.refusal + ": firmware.\n");
      EXPECT_EQ(fromElf.exitStatus, 1);
      // A refused file has no report to compare, so the steps with objcopy are left out for it.
      continue;
    }
    ASSERT_EQ(
        Shell("cd '" + elf.path() + "' && objcopy -O srec firmware '" + srec.File("firmware") +
              "' 2>/dev/null && objcopy -O srec --srec-forceS3 " + "firmware s3.srec 2>/dev/null"),
        0);
    const sProcessResult fromSRecords = RunTolvane(settings, srec.path());
    EXPECT_EQ(fromSRecords.exitStatus, 0) << fromSRecords.out;
    EXPECT_EQ(fromElf.exitStatus, 0) << fromElf.out;
    // The same report, character for character, means that the tool saw the same bytes at the same
    // addresses as far as the report shows them.
    EXPECT_EQ(fromElf.out, fromSRecords.out);
    const sProcessResult patched = RunTolvane(patching, elf.path());
    ASSERT_EQ(patched.exitStatus, 0) << patched.out;
    // s3.srec was written with forced S3 records, whose termination record is S7 with a 4-byte
    // entry point. Without that, objcopy may choose shorter addresses and end in S8 or S9.
    const std::string termination = LastLine(elf.Read("s3.srec"));
    EXPECT_EQ(termination.substr(0, 2), "S7");
    EXPECT_EQ(LastLine(elf.Read("patched")), termination);
  }
}

}  // namespace
#endif

namespace {

// Thread-local sections take their load address from the PT_TLS segment, never from a PT_LOAD;
// without a PT_TLS around them they load at their own address.
TEST(ElfReader, ThreadLocalSectionsFollowTheTlsSegment) {
  struct sTlsRow {
    std::string name;
    std::function<void(sElfEditor&)> change;
    std::uint32_t tdata, data;  // load addresses
  };
  // Segment 1 is the PT_LOAD that holds .tdata and .data, segment 3 the PT_TLS. With segment 1
  // moved to 0x6000, .data loads at 0x6008, since the 8 bytes of .tdata come before it in the
  // file.
  const std::vector<sTlsRow> rows = {
      {"as linked", [](sElfEditor&) {}, 0x38, 0x40},
      {"the PT_LOAD of .tdata and .data moved: .tdata stays",
       [](sElfEditor& e) { e.SetSegment(1, P_PADDR, 0x6000); }, 0x38, 0x6008},
      {"the PT_TLS moved: .tdata follows it",
       [](sElfEditor& e) { e.SetSegment(3, P_PADDR, 0x5000); }, 0x5000, 0x40},
      {"no PT_TLS: .tdata at its own address", [](sElfEditor& e) { e.SetSegment(3, P_TYPE, 4); },
       0x20000000, 0x40},
      {".data thread-local outside the PT_TLS: at its own address",
       [](sElfEditor& e) {
         const std::size_t d = e.SectionNamed(".data");
         // 0x400 is the TLS flag. .data then may not use the PT_LOAD that holds it, and the PT_TLS
         // does not reach it, so its own address 0x20000008 is left.
         e.SetSection(d, SH_FLAGS, e.Section(d, SH_FLAGS) | 0x400);
       },
       0x38, 0x20000008},
  };
#if !defined(_WIN32)  // objcopy of the host, through its shell
  // Asked once for all rows. Without objcopy the test still runs and checks the load addresses;
  // just the comparison of bytes is left out.
  const bool objcopy = HaveObjcopy();
  TempDir dir;
#endif
  for (const sTlsRow& row : rows) {
    SCOPED_TRACE(row.name);
    sElfEditor editor{ReadFixture("arm_tls.elf")};
    // The rows address segments by number, so this guards against a fixture linked anew with its
    // segments in another order.
    ASSERT_EQ(editor.Segment(3, P_TYPE), 7u);  // PT_TLS
    row.change(editor);
    const sElfContent content = Read(editor.bytes);
    ASSERT_EQ(content.error, "");
    ASSERT_EQ(content.sections.size(), 6u);
    // Indexes 3 and 4 are .tdata and .data, after .vectors, .text and .rodata.
    EXPECT_EQ(content.sections[3].loadAddress, row.tdata);
    EXPECT_EQ(content.sections[4].loadAddress, row.data);
#if !defined(_WIN32)  // objcopy of the host, through its shell
    if (objcopy) {
      EXPECT_EQ(ImageOf(content, editor.bytes), ObjcopyImage(dir, editor.bytes));
    }
#endif
  }
}

}  // namespace

namespace {

// The same place as the last, unnamed entry of SECTION_FIELDS; the tests of the symbol table
// change it by name.
constexpr sField SH_ENTSIZE{36, 4, 56, 8};

struct sObjectRow {
  // For a symbol that is not found as an object, count and size still tell what the table holds,
  // while the load address is expected to be 0. Two symbols of one name, for example, give count
  // 2.
  const char* fixture;
  const char* name;
  std::uint8_t found;
  std::uint32_t count;
  std::uint64_t size;
  std::uint32_t loadAddress;
  Bytes content;  // what objcopy -O srec writes from the load address on
};

// The objects of the slot fixtures, found where objcopy puts their bytes: in the constants at
// their addresses, in the initialised data at their load address in flash (their address is in
// RAM), in the relocatable file at their distance from the section's address. Each refusal of
// the symbol table, in both classes and byte orders.
TEST(ElfReader, ObjectsAreFoundWhereObjcopyPutsThem) {
  const Bytes zeros(20, 0);
  const Bytes erased(8, 0xFF);
  Bytes pattern;
  // The 20 values 0x10 to 0x23 are all different, so a result shifted by even one byte fails.
  for (std::uint8_t b = 0x10; b < 0x24; ++b) pattern.push_back(b);
  // The two fixtures share addresses but not byte order: the first word of table is 4, 3, 2, 1 in
  // one and 1, 2, 3, 4 in the other. The names tolvane_slo and tolvane_slot_ make sure that a name
  // matches as a whole and not by its beginning.
  const std::vector<sObjectRow> rows = {
      {"slot_x86_64.elf", "tolvane_slot", ELF_OBJECT_FOUND, 1, 20, 0x40010, zeros},
      {"slot_ppc.elf", "tolvane_slot", ELF_OBJECT_FOUND, 1, 20, 0x40010, zeros},
      {"slot_x86_64.elf",
       "table",
       ELF_OBJECT_FOUND,
       1,
       8,
       0x40008,
       {4, 3, 2, 1, 0xA5, 0xA5, 0xA5, 0xA5}},
      {"slot_ppc.elf",
       "table",
       ELF_OBJECT_FOUND,
       1,
       8,
       0x40008,
       {1, 2, 3, 4, 0xA5, 0xA5, 0xA5, 0xA5}},
      {"slot_x86_64.elf", "dfo_slot", ELF_OBJECT_FOUND, 1, 8, 0x40024, erased},
      {"slot_ppc.elf", "short_object", ELF_OBJECT_FOUND, 1, 16, 0x4002C, Bytes(16, 0)},
      {"slot_x86_64.elf", "data_object", ELF_OBJECT_FOUND, 1, 20, 0x40070, pattern},
      {"slot_ppc.elf", "data_object", ELF_OBJECT_FOUND, 1, 20, 0x40070, pattern},
      {"slot_placed.o", "tolvane_slot", ELF_OBJECT_FOUND, 1, 20, 0x41008, zeros},
      {"slot_placed.o", "data_object", ELF_OBJECT_FOUND, 1, 20, 0x42004, pattern},
      {"slot_x86_64.elf", "twice", ELF_SEVERAL_SYMBOLS, 2, 20, 0, {}},
      {"slot_ppc.elf", "twice", ELF_SEVERAL_SYMBOLS, 2, 20, 0, {}},
      {"slot_x86_64.elf", "missing", ELF_NO_SUCH_SYMBOL, 0, 0, 0, {}},
      {"slot_ppc.elf", "tolvane_slo", ELF_NO_SUCH_SYMBOL, 0, 0, 0, {}},
      {"slot_ppc.elf", "tolvane_slot_", ELF_NO_SUCH_SYMBOL, 0, 0, 0, {}},
      // Section and file symbols name no object.
      {"slot_ppc.elf", ".rodata", ELF_NO_SUCH_SYMBOL, 0, 0, 0, {}},
      {"slot_ppc.elf", "slot.o", ELF_NO_SUCH_SYMBOL, 0, 0, 0, {}},
      {"slot_x86_64.elf", "code_label", ELF_NOT_DATA_OBJECT, 1, 0, 0, {}},
      {"slot_ppc.elf", "_start", ELF_NOT_DATA_OBJECT, 1, 0, 0, {}},
      {"slot_x86_64.elf", "abs_slot", ELF_NOT_DATA_OBJECT, 1, 0, 0, {}},
      {"slot_ppc.elf", "bss_object", ELF_NOT_DATA_OBJECT, 1, 20, 0, {}},
      {"slot_x86_64.elf", "long_object", ELF_PAST_ITS_SECTION, 1, 20, 0, {}},
      {"slot_ppc.elf", "long_object", ELF_PAST_ITS_SECTION, 1, 20, 0, {}},
      {"ppc_vle.elf", "counter", ELF_NOT_DATA_OBJECT, 1, 0, 0, {}},
  };
#if !defined(_WIN32)  // objcopy of the host, through its shell
  const bool objcopy = HaveObjcopy();
  TempDir dir;
#endif
  for (const sObjectRow& row : rows) {
    SCOPED_TRACE(std::string(row.fixture) + ", " + row.name);
    const Bytes bytes = ReadFixture(row.fixture);
    const sElfObject object = FindElfObject(bytes.data(), bytes.size(), row.name);
    // A symbol that is missing, doubled or no data object is a result in found and not an error;
    // error is kept for files that cannot be read.
    EXPECT_EQ(object.error, "");
    EXPECT_EQ(object.found, row.found);
    EXPECT_EQ(object.count, row.count);
    EXPECT_EQ(object.size, row.size);
    EXPECT_EQ(object.loadAddress, row.loadAddress);
#if !defined(_WIN32)
    if (objcopy && row.found == ELF_OBJECT_FOUND) {
      const ByteMap image = ObjcopyImage(dir, bytes);
      Bytes written;
      for (std::uint32_t k = 0; k < row.size; ++k) {
        const auto at = image.find(row.loadAddress + k);
        // An address that objcopy does not write is passed over, so written comes out shorter than
        // content and the comparison fails instead of throwing.
        if (at != image.end()) written.push_back(at->second);
      }
      EXPECT_EQ(written, row.content);
    }
#endif
  }
}

TEST(ElfReader, SymbolTablesThatCannotBeReadAreRefused) {
  struct sTableRow {
    const char* name;
    std::function<void(sElfEditor&)> change;
    // Compared only in rows whose error is empty; the 0 in the other rows is a filler.
    std::uint8_t found;
    std::string error;
  };
  const std::vector<sTableRow> rows = {
      {"stripped: no SHT_SYMTAB",
       [](sElfEditor& e) { e.SetSection(e.SectionNamed(".symtab"), SH_TYPE, 3); },
       ELF_NO_SYMBOL_TABLE, ""},
      {"entries shorter than a symbol",
       [](sElfEditor& e) {
         const std::size_t s = e.SectionNamed(".symtab");
         // One byte less than a symbol, which takes 24 bytes in ELF64 and 16 in ELF32.
         e.SetSection(s, SH_ENTSIZE, e.Is64() ? 23 : 15);
       },
       0, "the symbol table entries are shorter than a symbol"},
      {"entries of any larger size are stepped over",
       [](sElfEditor& e) {
         const std::size_t s = e.SectionNamed(".symtab");
         // An entry as large as the whole table leaves a single one, the null symbol at its start,
         // so no name can match. The file itself is still accepted.
         e.SetSection(s, SH_ENTSIZE, e.Section(s, SH_SIZE));
       },
       ELF_NO_SUCH_SYMBOL, ""},
      {"the table runs one byte past the end of the file",
       [](sElfEditor& e) {
         const std::size_t s = e.SectionNamed(".symtab");
         // The table keeps its size and ends one byte behind the file.
         e.SetSection(s, SH_OFFSET, e.bytes.size() - e.Section(s, SH_SIZE) + 1);
       },
       0, "the symbol table lies past the end of the file"},
      {"the table ends at the end of the file",
       [](sElfEditor& e) {
         const std::size_t s = e.SectionNamed(".symtab");
         // Ends exactly with the file, which is allowed. The bytes there are not the real symbols,
         // so the search runs through them and finds no such name.
         e.SetSection(s, SH_OFFSET, e.bytes.size() - e.Section(s, SH_SIZE));
       },
       ELF_NO_SUCH_SYMBOL, ""},
      {"no string table: link 0",
       [](sElfEditor& e) { e.SetSection(e.SectionNamed(".symtab"), SH_LINK, 0); }, 0,
       "the symbol string table index is out of range"},
      {"string table index past the section table",
       [](sElfEditor& e) { e.SetSection(e.SectionNamed(".symtab"), SH_LINK, e.Header(E_SHNUM)); },
       0, "the symbol string table index is out of range"},
      {"string table past the end of the file",
       [](sElfEditor& e) {
         const std::size_t s = e.SectionNamed(".strtab");
         e.SetSection(s, SH_SIZE, e.bytes.size() - e.Section(s, SH_OFFSET) + 1);
       },
       0, "the symbol string table lies past the end of the file"},
      {"a name cut short by the end of the string table",
       [](sElfEditor& e) {
         // The table ends just before the terminator of tolvane_slot.
         const std::size_t s = e.SectionNamed(".strtab");
         const std::string strings(
             e.bytes.begin() + static_cast<long>(e.Section(s, SH_OFFSET)),
             e.bytes.begin() + static_cast<long>(e.Section(s, SH_OFFSET) + e.Section(s, SH_SIZE)));
         // tolvane_slot has 12 characters, so the table stops right before its zero byte. Such a
         // name does not match, although all its characters are there, and the file is not refused
         // for it.
         e.SetSection(s, SH_SIZE, strings.find("tolvane_slot") + 12);
       },
       ELF_NO_SUCH_SYMBOL, ""},
  };
  // One ELF64 little-endian and one ELF32 big-endian file, so each refusal is tried with both
  // symbol layouts.
  for (const char* fixture : {"slot_x86_64.elf", "slot_ppc.elf"}) {
    for (const sTableRow& row : rows) {
      SCOPED_TRACE(std::string(fixture) + ", " + row.name);
      sElfEditor editor{ReadFixture(fixture)};
      row.change(editor);
      const sElfObject object =
          FindElfObject(editor.bytes.data(), editor.bytes.size(), "tolvane_slot");
      EXPECT_EQ(object.error, row.error);
      if (row.error.empty()) {
        EXPECT_EQ(object.found, row.found);
      }
    }
  }
  // The file itself refused: the reader's phrase.
  const Bytes object = ReadFixture("x86_64.o");
  // The file is refused before any symbol is looked up, so the phrase is that of ReadElfFile and
  // the symbol's name does not matter.
  EXPECT_EQ(FindElfObject(object.data(), object.size(), "sum").error,
            "the file is a relocatable object, which has no addresses until it is linked");
}

}  // namespace
