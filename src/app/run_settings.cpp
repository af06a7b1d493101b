#include "app/run_settings.h"

// The patched file first: destroyed last, after the reading's pipeline has ended the threads
// that write into it.
sPatchedFile runPatched;
sInputReading runInput;

sRunFiles RunFiles(const sRunSettings& s) {
  return sRunFiles{s.sRecordPath, s.outPath,     s.jsonPath,    s.mapPath,      s.cFilePath,
                   s.hFilePath,   s.patchedPath, s.inputFormat, s.binaryAddress};
}
