/*
 * Decodes S-record text and writes its data bytes into the flash image at the place the run's
 * settings give them. LoadSRecordChunk cuts the text into tokens, joining those that span chunks,
 * LoadSRecordToken decodes one, and StoreImageByte writes each byte that falls inside the array.
 * For an interleaved C Flash, StoreInterleavedByte first picks the bytes of the selected bank. The
 * bank, base and array size must therefore be set before loading. Text fed in chunks must end with
 * FinishSRecordTokens, or a last token without a separator after it is lost.
 */
#include "srecord/srecord_loader.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/exit.h"
#include "cli/run_settings.h"
#include "flash/flash_image.h"

namespace {

constexpr std::uint32_t HIGH_BASE = 0x280000;

bool IsTokenSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// C Flash with interleave: below 0x80000 each bank owns one half; from 0x80000 up the 16-byte
// lines alternate between the banks, bank 0 first, each bank's lines packed together.
void StoreInterleavedByte(std::uint32_t address, std::uint8_t byte) {
  const std::uint8_t bank = runSettings.bankIndex;
  if (address < 0x40000) {
    if (bank == 0) StoreImageByte(address, byte);
  } else if (address < 0x80000) {
    if (bank == 1) StoreImageByte(address, byte);
  } else {
    // Each 32-byte stretch gives 16 bytes to each bank. For 0x80035, d is 0x35, packed is 16 * 1 +
    // 5 = 0x15 and the owner is bank 1, so the byte goes to 0x80015. The packed lines follow
    // directly on each bank's own half, which ends at 0x40000 or 0x80000.
    const std::uint32_t d = address - 0x80000;
    const std::uint32_t packed = 16 * (d / 32) + d % 16;
    const std::uint8_t owner = (d & 0x10) != 0 ? 1 : 0;
    if (owner != bank) return;
    StoreImageByte((owner == 0 ? 0x40000u : 0x80000u) + packed, byte);
  }
}

bool IsLoadableFile(const char* path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) return false;
  return std::filesystem::is_regular_file(status) || std::filesystem::is_character_file(status) ||
         std::filesystem::is_fifo(status);
}

}  // namespace

void StoreImageByte(std::uint32_t address, std::uint8_t byte) {
  const std::uint32_t base = runSettings.effectiveBase;
  // Only with this base does the lower window appear 0x180000 higher: 0x180000 becomes 0x300000.
  // Otherwise the address would lie below the base and be dropped.
  if (base == HIGH_BASE && address >= 0x180000 && address <= 0x27FFFF) address += 0x180000;
  // Testing address < base first keeps the unsigned subtraction from wrapping.
  if (address < base || address - base >= runSettings.arraySize) return;
  FlashImage[address - base] = byte;
}

void LoadSRecordToken(const char* token, std::size_t length) {
  if (length < 2) return;
  std::size_t addressDigits;
  int overhead;  // address bytes and checksum byte, counted in the byte count
  switch (token[1]) {
    case '1':
      addressDigits = 4;
      overhead = 3;
      break;
    case '2':
      addressDigits = 6;
      overhead = 4;
      break;
    case '3':
      addressDigits = 8;
      overhead = 5;
      break;
    default:
      return;
  }
  // Skips the two type characters, two count digits and the address: 8 characters for S1, 10 for
  // S2 and 12 for S3.
  const std::size_t dataStart = 4 + addressDigits;
  if (length < dataStart) return;

  // A character that is no hex digit counts -1 in its place, in every field.
  const int byteCount = 16 * HexDigitValue(token[2]) + HexDigitValue(token[3]);
  // An S1 byte count of 0x13 is 19, less 3 leaves 16 data bytes. Zero or a negative result, which
  // bad count digits can give, loads nothing.
  int dataBytes = byteCount - overhead;
  if (dataBytes <= 0) return;

  std::uint32_t address = 0;
  for (std::size_t i = 4; i < dataStart; ++i) {
    address = address * 16 + static_cast<std::uint32_t>(HexDigitValue(token[i]));
  }

  // A token shorter than its byte count claims is read only as far as whole pairs go, so no read
  // passes length.
  const std::size_t available = (length - dataStart) / 2;
  if (static_cast<std::size_t>(dataBytes) > available) dataBytes = static_cast<int>(available);

  const bool interleavedMapping = runSettings.flashType == FLASH_CF && runSettings.interleaved == 1;
  const char* data = token + dataStart;
  for (int k = 0; k < dataBytes; ++k, ++address, data += 2) {
    // With a bad first digit, "G3" gives -16 | 3 = -13, stored as 0xF3. A bad second digit gives
    // 0xFF, which is skipped.
    const int value = (HexDigitValue(data[0]) * 16) | HexDigitValue(data[1]);
    const std::uint8_t byte = static_cast<std::uint8_t>(value & 0xFF);
    if (byte == 0xFF) continue;  // erased flash already reads 0xFF
    if (interleavedMapping) {
      StoreInterleavedByte(address, byte);
    } else {
      StoreImageByte(address, byte);
    }
  }
}

void LoadSRecordChunk(sTokenReader* reader, const char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    if (!reader->inToken) {
      while (i < size && IsTokenSeparator(data[i])) ++i;
      if (i == size) return;
      reader->inToken = true;
      reader->kept = 0;
    }
    const std::size_t begin = i;
    while (i < size && !IsTokenSeparator(data[i])) ++i;
    const std::size_t run = i - begin;
    // kept is 0 only for a token that began in this chunk. One that ended exactly at the previous
    // chunk's edge has kept above 0 and an empty run here, and is loaded from the buffer below.
    if (i < size && reader->kept == 0) {
      // The whole token lies in this chunk: load it in place.
      LoadSRecordToken(data + begin, run < SRECORD_TOKEN_KEEP ? run : SRECORD_TOKEN_KEEP);
      reader->inToken = false;
      continue;
    }
    std::size_t room = SRECORD_TOKEN_KEEP - reader->kept;
    // Characters beyond the buffer are passed over, but the token stays open until its separator.
    std::size_t copy = run < room ? run : room;
    for (std::size_t k = 0; k < copy; ++k) reader->token[reader->kept + k] = data[begin + k];
    reader->kept += copy;
    if (i < size) {
      LoadSRecordToken(reader->token, reader->kept);
      reader->inToken = false;
    }
  }
}

// Also leaves the reader ready for another text.
void FinishSRecordTokens(sTokenReader* reader) {
  if (reader->inToken) LoadSRecordToken(reader->token, reader->kept);
  reader->inToken = false;
  reader->kept = 0;
}

void LoadSRecordFile() {
  const char* path = runSettings.sRecordPath;
  if (path == nullptr) FailWithHint("Missing SRecord file argument.");
  // A directory opens on this platform and then reads nothing: refuse it like a missing file.
  if (!IsLoadableFile(path)) FailWithLine("Cannot open the s-record file for reading: %s.\n", path);
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) FailWithLine("Cannot open the s-record file for reading: %s.\n", path);

  static sTokenReader reader;
  reader = sTokenReader{};
  static char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    LoadSRecordChunk(&reader, buffer, got);
  }
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
  if (std::ferror(file)) {
    std::fclose(file);
    FailWithLine("Cannot read the s-record file: %s.\n", path);
  }
  FinishSRecordTokens(&reader);
  std::fclose(file);
}
