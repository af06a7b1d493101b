#include "lib/output/file_sha256_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/input/source_facts.h"

namespace {

struct sBlank {
  std::FILE* stream;
  long position;  // as ftell gives it, also for a text stream
};

bool leavingBlank = false;
std::vector<sBlank> blanks;

constexpr char BLANK[] = "                                                                ";
static_assert(sizeof BLANK == 65, "one blank a hex digit");

}  // namespace

void WriteFileSha256(std::FILE* stream) {
  if (leavingBlank) {
    const long position = std::ftell(stream);
    if (position >= 0) {
      blanks.push_back({stream, position});
      std::fputs(BLANK, stream);
      return;
    }
  }
  std::fputs(FinishedSourceFacts().sha256, stream);
}

void StartLeavingSha256Blank() {
  leavingBlank = true;
}

void StopLeavingSha256Blank() {
  leavingBlank = false;
}

bool FillSha256Blanks(std::FILE* stream) {
  bool filled = true;
  for (const sBlank& blank : blanks) {
    if (blank.stream != stream) continue;
    const char* digits = FinishedSourceFacts().sha256;
    if (std::fseek(stream, blank.position, SEEK_SET) != 0) {
      filled = false;
    } else {
      std::fwrite(digits, 1, std::strlen(digits), stream);
    }
  }
  blanks.erase(std::remove_if(blanks.begin(), blanks.end(),
                              [stream](const sBlank& blank) { return blank.stream == stream; }),
               blanks.end());
  return filled;
}
