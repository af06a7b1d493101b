#include "app/driver.h"

#if defined(_WIN32)
#include <string>
#include <vector>

#include "platform/paths.h"

// Windows passes the arguments in UTF-16, every name as it was typed; the tool reads them in
// UTF-8 for the whole run, so a name beyond the ANSI code page stays exact on every version.
int wmain(int argc, wchar_t** argv) {
  static std::vector<std::string> texts;
  static std::vector<const char*> pointers;
  for (int i = 0; i < argc; ++i) {
    const std::wstring wide = argv[i];
    texts.push_back(Utf8FromUtf16(std::u16string(wide.begin(), wide.end())));
  }
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  pointers.push_back(nullptr);
  return RunTolvane(argc, pointers.data());
}
#else
int main(int argc, char** argv) {
  return RunTolvane(argc, argv);
}
#endif
