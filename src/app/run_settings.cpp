#include "app/run_settings.h"

sInputReading runInput;
sPatchedFile runPatched;

sRunFiles RunFiles(const sRunSettings& s) {
  return sRunFiles{s.sRecordPath, s.outPath,     s.jsonPath,    s.mapPath,      s.cFilePath,
                   s.hFilePath,   s.patchedPath, s.inputFormat, s.binaryAddress};
}
