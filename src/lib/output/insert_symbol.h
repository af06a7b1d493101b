// --insert-symbol: the slot of a check's words at the object that the symbol table of the ELF
// input names, so that the address is written once, in the linker script or the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/input/input_file.h"

// An object that a symbol named, for the loading to compare with the file it reads.
struct sResolvedSymbol {
  const char* name;
  std::uint32_t loadAddress;
  std::uint64_t size;
};

// The insert symbols of a run: the ELF input as read for its symbol table (read once for every
// check), and the objects that the symbols named. The caller keeps it until the input is
// loaded.
struct sInsertSymbols {
  std::vector<std::uint8_t> elfBytes;
  const char* elfPath = nullptr;  // whose bytes elfBytes holds
  std::vector<sResolvedSymbol> resolved;
};

// A symbol name that the option takes: a C identifier (letters, digits and underscores, not
// starting with a digit), of any length.
bool IsSymbolName(const char* text);

// Checks the slot options of a check and the patched file of the run, after the base address
// and before anything is opened: --insert-address or --insert-symbol (not both) with the
// patched file, or none of the three; the S-record file must be a regular file, whose size
// shows that it was read whole.
// An insert address is checked at once (ValidateSlotAddress); an insert symbol must be a name
// (IsSymbolName), and is kept in insertSymbol for ResolveInsertSymbol, hasSlot left 0. Builds
// the block map of a check with a slot.
Status ValidateInsertAddress(const char* addressText, const char* symbolText,
                             const sRunFiles& files, sCheck* check);

// After the options are validated and before any output is opened: when the check's slot is
// named by a symbol (insertSymbol), reads the ELF file of the run (its bytes are read once for
// every check), looks the symbol up, and places the slot at the load address of the object,
// checked as an insert address is (ValidateSlotAddress). format is the --input-format setting.
// Refused when the input is not an ELF file, cannot be read, or does not define exactly one
// data object of that name and of the slot's size.
Status ResolveInsertSymbol(sInsertSymbols* symbols, const sRunFiles& files, std::uint8_t format,
                           sCheck* check);

// Releases the bytes that ResolveInsertSymbol read, once every check's symbol is resolved: the
// loading reads the file again.
void ReleaseInsertSymbolFile(sInsertSymbols* symbols);

// Whether the file that the loading read (elf: its bytes, null when it was read in another
// format) gives every resolved symbol the object that its first reading gave, at the same load
// address and of the same size; true when no symbol was resolved. Otherwise the file changed
// between the two readings, and the slots would not be those of the bytes that were loaded.
bool InsertSymbolsAgree(const sInsertSymbols& symbols, const std::uint8_t* elf, std::size_t size);

// The same as the check that the loading makes (sInputReading::symbols).
sSymbolCheck InsertSymbolCheck(const sInsertSymbols* symbols);
