#include "lib/misr/misr.h"

#include "lib/misr/ecc.h"

void FeedLine(const sCheck& check, std::uint32_t offset, sMISR* misr, unsigned wordIndex,
              std::uint8_t eccAlgorithm) {
  const std::uint8_t* line = check.image + offset;
  switch (check.settings.flashType) {
    case FLASH_CF:
    case FLASH_DF:
      if (wordIndex < 4) {
        misr->word[wordIndex] =
            MisrStep(misr->word[wordIndex], ReadBigEndianWord(line + 4 * wordIndex));
      } else if (wordIndex == 4) {
        misr->word[4] = MisrStep(misr->word[4], LineEccWord(line, eccAlgorithm));
      }
      break;
    case FLASH_DFO:
      if (wordIndex == 0) {
        misr->word[0] = MisrStep(misr->word[0], ReadBigEndianWord(line));
      } else if (wordIndex == 1) {
        misr->word[1] = MisrStep(misr->word[1], WordEccWord(ReadBigEndianWord(line)));
      }
      break;
    default:
      break;
  }
}
