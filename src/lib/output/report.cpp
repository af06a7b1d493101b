#include "lib/output/report.h"

const char* FlashTypeName(std::uint8_t flashType) {
  if (flashType == FLASH_CF) return "C Flash";
  if (flashType == FLASH_DF) return "D Flash";
  return "Optimized D Flash";
}

const char* EccName(std::uint8_t eccAlgorithm) {
  if (eccAlgorithm == ECC_HM) return "Hamming code";
  if (eccAlgorithm == ECC_HS) return "Hsiao";
  return "32+7ECC";
}

unsigned ReportedWordCount(std::uint8_t flashType) {
  return flashType == FLASH_CF || flashType == FLASH_DF ? 5 : 2;
}

void PrintReport(std::FILE* stream, const sCheckSettings& s, const sRunFiles& files, sMISR misr) {
  std::fprintf(stream, "\nCalculation done.\n\n");
  std::fprintf(stream, "Parameters:\n");
  std::fprintf(stream, "  Flash type: %s\n", FlashTypeName(s.flashType));
  std::fprintf(stream, "  Base addr: 0x%x\n", static_cast<unsigned>(s.baseAddress));
  std::fprintf(stream, "  MCR value: 0x%x\n", static_cast<unsigned>(s.mcrValue));
  std::fprintf(stream, "  Interleaved: %s\n", s.interleaved == 1 ? "True" : "False");
  std::fprintf(stream, "  Bank index: %d\n", static_cast<int>(s.bankIndex));
  std::fprintf(stream, "  ECC algorithm: %s\n", EccName(s.eccAlgorithm));
  std::fprintf(stream, "  Address sequence: %s\n",
               s.addressSequence == SEQ_PROPRIETARY ? "Proprietary sequence" : "Sequential");
  std::fprintf(stream, "  Blocks selected: Low - 0x%x, Mid - 0x%x, High - 0x%x\n",
               static_cast<unsigned>(s.lowSelect), static_cast<unsigned>(s.midSelect),
               static_cast<unsigned>(s.highSelect));
  std::fprintf(stream, "  SRecord file: %s\n", files.sRecordPath);
  std::fprintf(stream, "  Out file: %s\n",
               files.outPath != nullptr ? files.outPath : "Not present\n");
  std::fprintf(stream, "\nsMISR exp_MISR[]= {\n");
  std::fprintf(stream, "{0x%08x, 0x%08x", static_cast<unsigned>(misr.word[0]),
               static_cast<unsigned>(misr.word[1]));
  if (ReportedWordCount(s.flashType) == 5) {
    std::fprintf(stream, ", 0x%08x, 0x%08x, 0x%08x", static_cast<unsigned>(misr.word[2]),
                 static_cast<unsigned>(misr.word[3]), static_cast<unsigned>(misr.word[4]));
  }
  std::fprintf(stream, "}\n");
  std::fprintf(stream, "};\n");
}
