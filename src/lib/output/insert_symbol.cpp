#include "lib/output/insert_symbol.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "app/exit.h"
#include "lib/input/elf_reader.h"
#include "lib/input/srecord_loader.h"
#include "lib/output/patched_output.h"
#include "platform/paths.h"

namespace {

// The input file as read for its symbol table, kept for the other checks of the run.
std::vector<std::uint8_t> elfBytes;
const char* elfPath = nullptr;

// The objects that the symbols named, for the loading to compare with the file it reads.
struct sResolvedSymbol {
  const char* name;
  std::uint32_t loadAddress;
  std::uint64_t size;
};
std::vector<sResolvedSymbol> resolvedSymbols;

void ReadElfBytes(const char* path) {
  if (elfPath == path) return;
  if (!IsLoadableFile(path)) FailWithLine("Cannot open the s-record file for reading: %s.\n", path);
  std::FILE* file = OpenPathFile(path, "rb");
  if (file == nullptr) FailWithLine("Cannot open the s-record file for reading: %s.\n", path);
  elfBytes.clear();
  static char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    elfBytes.insert(elfBytes.end(), buffer, buffer + got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) FailWithLine("Cannot read the s-record file: %s.\n", path);
  elfPath = path;
}

template <typename... Args>
std::string Formatted(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
  std::snprintf(&text[0], text.size() + 1, format, args...);
  return text;
}

}  // namespace

bool IsSymbolName(const char* text) {
  if (text == nullptr || *text == '\0' || (*text >= '0' && *text <= '9')) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (!letter && !(*c >= '0' && *c <= '9') && *c != '_') return false;
  }
  return true;
}

void ReleaseInsertSymbolFile() {
  std::vector<std::uint8_t>().swap(elfBytes);
  elfPath = nullptr;
}

void ResolveInsertSymbol(const sRunFiles& files, std::uint8_t format, sCheck* check) {
  const char* name = check->settings.insertSymbol;
  if (name == nullptr) return;
  if (format != INPUT_AUTO && format != INPUT_ELF) {
    FailWithHint("Invalid input of insert symbol: the input file is not an ELF file.");
  }
  const char* path = files.sRecordPath;
  if (path == nullptr) FailWithHint("Missing SRecord file argument.");
  ReadElfBytes(path);
  // An ELF file starts with its magic number: --input-format auto reads any other file as
  // S-records or Intel HEX.
  if (format == INPUT_AUTO && (elfBytes.size() < 4 || elfBytes[0] != 0x7F || elfBytes[1] != 'E' ||
                               elfBytes[2] != 'L' || elfBytes[3] != 'F')) {
    FailWithHint("Invalid input of insert symbol: the input file is not an ELF file.");
  }
  const sElfObject object = FindElfObject(elfBytes.data(), elfBytes.size(), name);
  if (!object.error.empty()) {
    FailWithLine(Formatted("Cannot read the ELF file, %s: %%s.\n", object.error.c_str()).c_str(),
                 path);
  }
  switch (object.found) {
    case ELF_NO_SYMBOL_TABLE:
      FailWithHint(
          Formatted("Invalid input of insert symbol: the ELF file has no symbol table: %s.", path)
              .c_str());
    case ELF_NO_SUCH_SYMBOL:
      FailWithHint(
          Formatted("Invalid input of insert symbol: the ELF file defines no symbol %s: %s.", name,
                    path)
              .c_str());
    case ELF_SEVERAL_SYMBOLS:
      FailWithHint(Formatted("Invalid input of insert symbol: the ELF file defines %s %" PRIu32
                             " times: %s.",
                             name, object.count, path)
                       .c_str());
    case ELF_NOT_DATA_OBJECT:
      FailWithHint(Formatted("Invalid input of insert symbol: %s is not a data object in an "
                             "allocated section with contents.",
                             name)
                       .c_str());
    case ELF_PAST_ITS_SECTION:
      FailWithHint(
          Formatted("Invalid input of insert symbol: %s runs past the end of its section.", name)
              .c_str());
    default:
      break;
  }
  const std::uint32_t size = SlotSize(check->settings.flashType);
  if (object.size != size) {
    FailWithHint(Formatted("Invalid input of insert symbol: %s is %" PRIu64
                           " bytes long; the signatures take %" PRIu32 ".",
                           name, object.size, size)
                     .c_str());
  }
  ValidateSlotAddress(object.loadAddress, check);
  resolvedSymbols.push_back({name, object.loadAddress, object.size});
}

bool InsertSymbolsAgree(const std::uint8_t* elf, std::size_t size) {
  for (const sResolvedSymbol& symbol : resolvedSymbols) {
    if (elf == nullptr) return false;
    const sElfObject object = FindElfObject(elf, size, symbol.name);
    if (!object.error.empty() || object.found != ELF_OBJECT_FOUND ||
        object.loadAddress != symbol.loadAddress || object.size != symbol.size) {
      return false;
    }
  }
  return true;
}
