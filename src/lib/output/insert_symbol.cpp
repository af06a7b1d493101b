#include "lib/output/insert_symbol.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/input/elf_reader.h"
#include "lib/input/formatted.h"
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

Status ReadElfBytes(const char* path) {
  if (elfPath == path) return Status();
  if (!IsLoadableFile(path)) {
    return LineError(Formatted("Cannot open the s-record file for reading: %s.\n", path));
  }
  std::FILE* file = OpenPathFile(path, "rb");
  if (file == nullptr) {
    return LineError(Formatted("Cannot open the s-record file for reading: %s.\n", path));
  }
  elfBytes.clear();
  static char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    elfBytes.insert(elfBytes.end(), buffer, buffer + got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return LineError(Formatted("Cannot read the s-record file: %s.\n", path));
  elfPath = path;
  return Status();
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

Status ResolveInsertSymbol(const sRunFiles& files, std::uint8_t format, sCheck* check) {
  const char* name = check->settings.insertSymbol;
  if (name == nullptr) return Status();
  if (format != INPUT_AUTO && format != INPUT_ELF) {
    return HintError("Invalid input of insert symbol: the input file is not an ELF file.");
  }
  const char* path = files.sRecordPath;
  if (path == nullptr) return HintError("Missing SRecord file argument.");
  TOLVANE_TRY(ReadElfBytes(path));
  // An ELF file starts with its magic number: --input-format auto reads any other file as
  // S-records or Intel HEX.
  if (format == INPUT_AUTO && (elfBytes.size() < 4 || elfBytes[0] != 0x7F || elfBytes[1] != 'E' ||
                               elfBytes[2] != 'L' || elfBytes[3] != 'F')) {
    return HintError("Invalid input of insert symbol: the input file is not an ELF file.");
  }
  const sElfObject object = FindElfObject(elfBytes.data(), elfBytes.size(), name);
  if (!object.error.empty()) {
    return LineError(Formatted("Cannot read the ELF file, %s: %s.\n", object.error.c_str(), path));
  }
  switch (object.found) {
    case ELF_NO_SYMBOL_TABLE:
      return HintError(
          Formatted("Invalid input of insert symbol: the ELF file has no symbol table: %s.", path));
    case ELF_NO_SUCH_SYMBOL:
      return HintError(Formatted(
          "Invalid input of insert symbol: the ELF file defines no symbol %s: %s.", name, path));
    case ELF_SEVERAL_SYMBOLS:
      return HintError(Formatted("Invalid input of insert symbol: the ELF file defines %s %" PRIu32
                                 " times: %s.",
                                 name, object.count, path));
    case ELF_NOT_DATA_OBJECT:
      return HintError(
          Formatted("Invalid input of insert symbol: %s is not a data object in an "
                    "allocated section with contents.",
                    name));
    case ELF_PAST_ITS_SECTION:
      return HintError(
          Formatted("Invalid input of insert symbol: %s runs past the end of its section.", name));
    default:
      break;
  }
  const std::uint32_t size = SlotSize(check->settings.flashType);
  if (object.size != size) {
    return HintError(Formatted("Invalid input of insert symbol: %s is %" PRIu64
                               " bytes long; the signatures take %" PRIu32 ".",
                               name, object.size, size));
  }
  TOLVANE_TRY(ValidateSlotAddress(object.loadAddress, check));
  resolvedSymbols.push_back({name, object.loadAddress, object.size});
  return Status();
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
