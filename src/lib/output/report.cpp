#include "lib/output/report.h"

#include "lib/output/append_format.h"
#include "lib/settings/enum_texts.h"

const char* FlashTypeName(std::uint8_t flashType) {
  return EnumTextOf(FLASH_TYPE_TEXTS, flashType).reportName;
}

const char* EccName(std::uint8_t eccAlgorithm) {
  return EnumTextOf(ECC_TEXTS, eccAlgorithm).reportName;
}

unsigned ReportedWordCount(std::uint8_t flashType) {
  return flashType == FLASH_CF || flashType == FLASH_DF ? 5 : 2;
}

void WriteReport(std::string& out, const sCheckSettings& s, const sRunFiles& files, sMISR misr) {
  AppendFormat(out, "\nCalculation done.\n\n");
  AppendFormat(out, "Parameters:\n");
  AppendFormat(out, "  Flash type: %s\n", FlashTypeName(s.flashType));
  AppendFormat(out, "  Base addr: 0x%x\n", static_cast<unsigned>(s.baseAddress));
  AppendFormat(out, "  MCR value: 0x%x\n", static_cast<unsigned>(s.mcrValue));
  AppendFormat(out, "  Interleaved: %s\n", EnumTextOf(BOOL_TEXTS, s.interleaved).reportName);
  AppendFormat(out, "  Bank index: %d\n", static_cast<int>(s.bankIndex));
  AppendFormat(out, "  ECC algorithm: %s\n", EccName(s.eccAlgorithm));
  AppendFormat(out, "  Address sequence: %s\n",
               EnumTextOf(SEQUENCE_TEXTS, s.addressSequence).reportName);
  AppendFormat(out, "  Blocks selected: Low - 0x%x, Mid - 0x%x, High - 0x%x\n",
               static_cast<unsigned>(s.lowSelect), static_cast<unsigned>(s.midSelect),
               static_cast<unsigned>(s.highSelect));
  AppendFormat(out, "  SRecord file: %s\n", files.sRecordPath);
  AppendFormat(out, "  Out file: %s\n", files.outPath != nullptr ? files.outPath : "Not present\n");
  AppendFormat(out, "\nsMISR exp_MISR[]= {\n");
  AppendFormat(out, "{0x%08x, 0x%08x", static_cast<unsigned>(misr.word[0]),
               static_cast<unsigned>(misr.word[1]));
  if (ReportedWordCount(s.flashType) == 5) {
    AppendFormat(out, ", 0x%08x, 0x%08x, 0x%08x", static_cast<unsigned>(misr.word[2]),
                 static_cast<unsigned>(misr.word[3]), static_cast<unsigned>(misr.word[4]));
  }
  AppendFormat(out, "}\n");
  AppendFormat(out, "};\n");
}
