#include "lib/api/check_signatures.h"

#include <algorithm>
#include <cstring>

#include "lib/flash/block_map.h"
#include "lib/flash/flash_image.h"
#include "lib/input/input_file.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/sequences.h"
#include "lib/output/insert_symbol.h"
#include "lib/settings/check_options.h"

namespace {

CheckSignatures WordsOf(const sCheck& check, const sMISR& misr) {
  CheckSignatures signatures{};
  signatures.count = SignatureWordCount(check.settings.flashType);
  for (std::size_t k = 0; k < signatures.count; ++k) signatures.words[k] = misr.word[k];
  return signatures;
}

}  // namespace

std::size_t SignatureWordCount(std::uint8_t flashType) {
  return flashType == FLASH_DFO ? 2 : MISR_WORD_COUNT;
}

Result<sCheck> ReadCheck(const char* options) {
  Result<CheckOptions> read = ParseCheckOptions(options);
  if (!read.ok()) return std::move(read).error();
  sCheck check{};
  check.settings = read->settings;
  const char* address = read->insertAddress.empty() ? nullptr : read->insertAddress.c_str();
  const char* symbol = read->insertSymbol.empty() ? nullptr : read->insertSymbol.c_str();
  if (address != nullptr || symbol != nullptr) {
    // Without a patched file a slot is refused, before anything else of it is read.
    TOLVANE_TRY(ValidateInsertAddress(address, symbol, sRunFiles{}, &check));
  }
  TOLVANE_TRY(BuildBlockMap(&check));
  // Masks that select no block of this layout would give the words of nothing.
  if (check.map.rangeCount == 0) {
    return HintError("Invalid input of block select flags: they select no block of the array.");
  }
  return check;
}

Result<CheckSignatures> SignaturesOfFile(const sCheck& check, const char* path) {
  sCheck run = check;
  FlashImages images;
  Result<std::uint8_t*> image = images.Create(run.settings.arraySize);
  if (!image.ok()) return std::move(image).error();
  sImageLoad load;
  StartImageLoad(&load, run.settings, *image);
  run.image = *image;
  std::uint8_t format = INPUT_AUTO;
  sInputReading reading;
  TOLVANE_TRY(LoadInputFile(&reading, path, &format, 0, &load, 1));
  MisrWorkspace workspace;
  sMISR misr;
  TOLVANE_TRY(ComputeMisrs(&run, &misr, workspace));
  return WordsOf(run, misr);
}

Result<CheckSignatures> SignaturesOfImage(const sCheck& check, const std::uint8_t* image,
                                          std::size_t size) {
  sCheck run = check;
  FlashImages images;
  if (size == run.settings.arraySize) {
    run.image = image;
  } else {
    // Bytes past the array lie outside it, as those of an input file do; flash that the image
    // does not reach is erased.
    Result<std::uint8_t*> whole = images.Create(run.settings.arraySize);
    if (!whole.ok()) return std::move(whole).error();
    if (size > 0) std::memcpy(*whole, image, std::min<std::size_t>(size, run.settings.arraySize));
    run.image = *whole;
  }
  MisrWorkspace workspace;
  sMISR misr;
  TOLVANE_TRY(ComputeMisrs(&run, &misr, workspace));
  return WordsOf(run, misr);
}
