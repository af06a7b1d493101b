// --insert-symbol: the slot of a check's words at the object that the symbol table of the ELF
// input names, so that the address is written once, in the linker script or the source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/base/check.h"
#include "lib/base/error.h"

// A symbol name that the option takes: a C identifier (letters, digits and underscores, not
// starting with a digit), of any length.
bool IsSymbolName(const char* text);

// After the options are validated and before any output is opened: when the check's slot is
// named by a symbol (insertSymbol), reads the ELF file of the run (its bytes are read once for
// every check), looks the symbol up, and places the slot at the load address of the object,
// checked as an insert address is (ValidateSlotAddress). format is the --input-format setting.
// Refused when the input is not an ELF file, cannot be read, or does not define exactly one
// data object of that name and of the slot's size.
Status ResolveInsertSymbol(const sRunFiles& files, std::uint8_t format, sCheck* check);

// Releases the bytes that ResolveInsertSymbol read, once every check's symbol is resolved: the
// loading reads the file again.
void ReleaseInsertSymbolFile();

// Whether the file that the loading read (elf: its bytes, null when it was read in another
// format) gives every resolved symbol the object that its first reading gave, at the same load
// address and of the same size; true when no symbol was resolved. Otherwise the file changed
// between the two readings, and the slots would not be those of the bytes that were loaded.
bool InsertSymbolsAgree(const std::uint8_t* elf, std::size_t size);
