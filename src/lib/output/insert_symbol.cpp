/*
 * Settles where a check's words go in the patched copy, from an address given as text or from an
 * object in the symbol table of the ELF input. ValidateInsertAddress comes first and either checks
 * the address at once or leaves the name in the settings, which ResolveInsertSymbol later turns
 * into a load address. The file's bytes are shared between checks through sInsertSymbols and can
 * be released after the last name, while the resolved objects stay for InsertSymbolsAgree to
 * compare with the bytes that were loaded.
 */
#include "lib/output/insert_symbol.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "lib/base/values.h"
#include "lib/flash/block_map.h"
#include "lib/input/elf_reader.h"
#include "lib/input/formatted.h"
#include "lib/input/srecord_loader.h"
#include "lib/output/patched_output.h"
#include "platform/paths.h"

namespace {

Status ReadElfBytes(sInsertSymbols* symbols, const char* path) {
  std::vector<std::uint8_t>& elfBytes = symbols->elfBytes;
  // Compares pointers, not text: the bytes are reused when the same path pointer comes again,
  // while an equal path stored elsewhere is read anew.
  if (symbols->elfPath == path) return Status();
  if (!IsLoadableFile(path)) {
    return LineError(Formatted("Cannot open the s-record file for reading: %s.\n", path));
  }
  std::FILE* file = OpenPathFile(path, "rb");
  if (file == nullptr) {
    return LineError(Formatted("Cannot open the s-record file for reading: %s.\n", path));
  }
  elfBytes.clear();
  std::vector<char> buffer(std::size_t{1} << 16);
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    elfBytes.insert(elfBytes.end(), buffer.data(), buffer.data() + got);
  }
  // fread gives 0 at the end of the file and on an error alike, so the stream is asked which it
  // was before it is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return LineError(Formatted("Cannot read the s-record file: %s.\n", path));
  // Set only after a complete read: if nothing was held before, a failed read leaves it null and
  // the next call tries again.
  symbols->elfPath = path;
  return Status();
}

}  // namespace

bool IsSymbolName(const char* text) {
  // Plain ASCII ranges keep the answer independent of the locale. Unlike ClassifyArrayName, this
  // lets keywords and reserved names through, as the name is only looked up, not declared.
  if (text == nullptr || *text == '\0' || (*text >= '0' && *text <= '9')) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (!letter && !(*c >= '0' && *c <= '9') && *c != '_') return false;
  }
  return true;
}

Status ValidateInsertAddress(const char* addressText, const char* symbolText,
                             const sRunFiles& files, sCheck* check) {
  // Cleared before the first return, so that a check without a slot, or with refused options,
  // keeps no earlier one.
  check->settings.hasSlot = 0;
  check->settings.insertSymbol = nullptr;
  if (addressText != nullptr && symbolText != nullptr) {
    return HintError("Options --insert-symbol and --insert-address cannot be given together.");
  }
  // From here on the text and the patched file must both be present or both be absent; the three
  // tests below tell which one is missing.
  const char* text = addressText != nullptr ? addressText : symbolText;
  if (text == nullptr && files.patchedPath == nullptr) return Status();
  if (files.patchedPath == nullptr) return HintError("Missing patched SRecord file argument.");
  if (text == nullptr) return HintError("Missing insert address argument.");
  if (symbolText != nullptr) {
    if (!IsSymbolName(symbolText)) {
      return HintError("Invalid input of insert symbol: not a C identifier.");
    }
    // The address is known once the ELF file is read (ResolveInsertSymbol).
    check->settings.insertSymbol = symbolText;
    // Without an address ValidateSlotAddress cannot run yet, so the block map is built here.
    TOLVANE_TRY(BuildBlockMap(check));
  } else {
    // The words are written at this address: a text that is not plainly a number is refused,
    // never read as some number.
    std::uint32_t address = 0;
    if (!ParseStrictHex(text, &address)) return HintError("Invalid input of insert address.");
    TOLVANE_TRY(ValidateSlotAddress(address, check));
  }
  // The copy is made from the bytes that the loading reads, but a pipe or a device gives no
  // size to see that they were all of it.
  std::error_code error;
  const char* source = files.sRecordPath;
  if (source != nullptr) {
    const std::filesystem::file_status status =
        std::filesystem::status(DecodeArgumentPath(source), error);
    // Refuses only what exists and is neither a regular file nor a directory, such as a named
    // pipe. A path whose status cannot be had, a missing file and a directory pass this test.
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
      return LineError(
          Formatted("Cannot patch an s-record file that is not a regular file: %s.\n", source));
    }
  }
  return Status();
}

void ReleaseInsertSymbolFile(sInsertSymbols* symbols) {
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(symbols->elfBytes);
  // With the path forgotten, a later ReadElfBytes reads the file again instead of taking the
  // emptied vector for its contents.
  symbols->elfPath = nullptr;
}

Status ResolveInsertSymbol(sInsertSymbols* symbols, const sRunFiles& files, std::uint8_t format,
                           sCheck* check) {
  const char* name = check->settings.insertSymbol;
  if (name == nullptr) return Status();
  // A format that rules out ELF is refused before the file is opened; with INPUT_AUTO the first
  // bytes decide below.
  if (format != INPUT_AUTO && format != INPUT_ELF) {
    return HintError("Invalid input of insert symbol: the input file is not an ELF file.");
  }
  const char* path = files.sRecordPath;
  if (path == nullptr) return HintError("Missing SRecord file argument.");
  TOLVANE_TRY(ReadElfBytes(symbols, path));
  const std::vector<std::uint8_t>& elfBytes = symbols->elfBytes;
  // An ELF file starts with its magic number: --input-format auto reads any other file as
  // S-records or Intel HEX.
  if (format == INPUT_AUTO && (elfBytes.size() < 4 || elfBytes[0] != 0x7F || elfBytes[1] != 'E' ||
                               elfBytes[2] != 'L' || elfBytes[3] != 'F')) {
    return HintError("Invalid input of insert symbol: the input file is not an ELF file.");
  }
  const sElfObject object = FindElfObject(elfBytes.data(), elfBytes.size(), name);
  // Tested before found, since a file that could not be read as ELF has no lookup result to
  // report.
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
    // ELF_OBJECT_FOUND goes on from here, and so would any new result that is given no case above.
    default:
      break;
  }
  const std::uint32_t size = SlotSize(check->settings.flashType);
  // The size must match exactly: an object one word longer than the slot is refused just as a
  // shorter one is.
  if (object.size != size) {
    return HintError(Formatted("Invalid input of insert symbol: %s is %" PRIu64
                               " bytes long; the signatures take %" PRIu32 ".",
                               name, object.size, size));
  }
  TOLVANE_TRY(ValidateSlotAddress(object.loadAddress, check));
  // Recorded only once the address is accepted. The entry holds the name's pointer, not a copy, so
  // the text must live until the loading has compared it.
  symbols->resolved.push_back({name, object.loadAddress, object.size});
  return Status();
}

bool InsertSymbolsAgree(const sInsertSymbols& symbols, const std::uint8_t* elf, std::size_t size) {
  for (const sResolvedSymbol& symbol : symbols.resolved) {
    // Tested inside the loop, so that null bytes count as a mismatch only when some symbol was
    // resolved.
    if (elf == nullptr) return false;
    const sElfObject object = FindElfObject(elf, size, symbol.name);
    if (!object.error.empty() || object.found != ELF_OBJECT_FOUND ||
        object.loadAddress != symbol.loadAddress || object.size != symbol.size) {
      return false;
    }
  }
  return true;
}

sSymbolCheck InsertSymbolCheck(const sInsertSymbols* symbols) {
  // The lambda captures nothing: the symbols reach it as an untyped context, so the cast must name
  // the type of the pointer passed here.
  return sSymbolCheck{symbols, [](const void* context, const std::uint8_t* elf, std::size_t size) {
                        return InsertSymbolsAgree(*static_cast<const sInsertSymbols*>(context), elf,
                                                  size);
                      }};
}
