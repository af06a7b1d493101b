// Names as users of each platform type them: --version, the help request of the platform, file
// names beyond any single code page, devices, and one file reached under another name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/process.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string HINT = "Run TOLVANE without argument or with -h to see the usage.\n";
const std::string DATA_SX = "S00600004844521B\n";  // a header record only: the array stays erased
const std::vector<std::string> SETTINGS = {"-t",  "cf", "-m",  "0x301", "-ba", "0",
                                           "-lo", "3",  "-ea", "hm",    "-as", "0"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The report of SETTINGS: no block is selected, so every word is 0.
std::string Report(const std::string& input, const std::string& output) {
  return "\nCalculation done.\n\nParameters:\n"
         "  Flash type: C Flash\n  Base addr: 0x0\n  MCR value: 0x301\n  Interleaved: False\n"
         "  Bank index: 0\n  ECC algorithm: Hamming code\n"
         "  Address sequence: Proprietary sequence\n"
         "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
         "  SRecord file: " +
         input + "\n  Out file: " + (output.empty() ? "Not present\n" : output) +
         "\n\nsMISR exp_MISR[]= {\n"
         "{0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000}\n};\n";
}

std::string Hex(const std::string& bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += DIGITS[static_cast<unsigned char>(c) >> 4];
    hex += DIGITS[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

TEST(PlatformNames, Utf16ConvertsBothWaysExactly) {
  struct sCase {
    std::u16string utf16;
    std::string utf8;
  };
  const sCase cases[] = {
      {u"fw.s19", "fw.s19"},
      {u"\u0416fw",
       "\xD0\x96"
       "fw"},                                               // Cyrillic
      {u"\u03A9\u03BC\u03AD", "\xCE\xA9\xCE\xBC\xCE\xAD"},  // Greek
      {u"\u56FA\u4EF6", "\xE5\x9B\xBA\xE4\xBB\xB6"},        // CJK
      {u"\u00D6ffentlich",
       "\xC3\x96"
       "ffentlich"},                                                  // Latin-1
      {u"\U0001F600", "\xF0\x9F\x98\x80"},                            // a surrogate pair
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},                            // the last code point
      {std::u16string(1, char16_t(0xD800)) + u"x", "\xED\xA0\x80x"},  // a lone high surrogate
      {u"a" + std::u16string(1, char16_t(0xDFFF)), "a\xED\xBF\xBF"},  // a lone low surrogate
      {std::u16string(1, char16_t(0xDBFF)), "\xED\xAF\xBF"},          // high, at the end
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
  }
  // Bytes that are not such a sequence each read as U+FFFD; the rest of the text survives.
  const sCase broken[] = {
      {u"\uFFFDa",
       "\x80"
       "a"},                                    // a continuation byte alone
      {u"\uFFFD\uFFFD", "\xC0\xAF"},            // an overlong form of '/'
      {u"\uFFFD\uFFFD\uFFFD", "\xE0\x80\xAF"},  // another one
      {u"\uFFFD\uFFFDb",
       "\xE5\x9B"
       "b"},                                                // cut short
      {u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},    // past U+10FFFF
      {u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF0\x8F\xBF\xBF"},    // U+FFFF in four bytes
      {u"\uFFFD\uFFFD\uFFFD\uFFFDx", "\xF0\x80\x80\xAFx"},  // '/' in four bytes
      {u"\uFFFD", "\xFF"},
  };
  for (const sCase& c : broken) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
  }
  // A pair written as two three-byte forms would not convert back to the same bytes.
  EXPECT_NE(Utf16FromUtf8("\xED\xA0\x80\xED\xB0\x80"), u"\U00010000");
}

TEST(PlatformNames, AnyUtf16TextSurvivesTheRoundTrip) {
  std::mt19937 random(22);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text(random() % 12, u'\0');
    // Mostly surrogates and their neighbours, where conversions go wrong.
    for (char16_t& unit : text) {
      const std::uint32_t pick = random() % 4;
      unit = static_cast<char16_t>(pick == 0   ? random() % 0x80
                                   : pick == 1 ? 0xD7F0 + random() % 0x820
                                   : pick == 2 ? random() % 0x10000
                                               : 0x7F0 + random() % 0x20);
    }
    const std::string utf8 = Utf8FromUtf16(text);
    ASSERT_EQ(Utf16FromUtf8(utf8), text) << Hex(utf8);
  }
}

#if defined(_WIN32)
// Whether this Windows opens the name as a character device: NUL.txt is NUL before Windows 11,
// and a file name from Windows 11 on.
bool OpensAsDevice(const char* text) {
  const std::wstring name = PathFromText(text).wstring();
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
  CloseHandle(handle);
  return device;
}
#endif

TEST(PlatformNames, DeviceNames) {
  enum eDevice { FILE_NAME, DEVICE, AS_OPENED };  // AS_OPENED: as this Windows opens it
  struct sCase {
    const char* text;
    eDevice device;
  };
  const sCase cases[] = {
      {"NUL", DEVICE},
      {"nul", DEVICE},
      {"Nul:", DEVICE},
      {"CON", DEVICE},
      {"prn", DEVICE},
      {"AUX", DEVICE},
      {"COM1", DEVICE},
      {"lpt9", DEVICE},
      {"CONIN$", DEVICE},
      {"conout$", DEVICE},
      {"C:NUL", DEVICE},
      {"sub\\NUL", DEVICE},
      {"C:/sub/nul", DEVICE},
      {"NUL. ", DEVICE},
      {"\\\\.\\NUL", DEVICE},
      {"//./COM1", DEVICE},
      {"\\\\.\\pipe\\x", DEVICE},
      {"\\\\.\\C:", DEVICE},  // the drive itself
      {"NUL.txt", AS_OPENED},
      {"C:\\windows\\nul.json", AS_OPENED},
      {"NULL", FILE_NAME},
      {"COM0", FILE_NAME},
      {"COM10", FILE_NAME},
      {"LPT", FILE_NAME},
      {"\\\\?\\C:\\NUL", FILE_NAME},
      {"\\\\.\\C:\\sub\\out.json", FILE_NAME},
      {"\\\\?\\C:\\sub\\out.json", FILE_NAME},
      {"//?/C:/sub/out.json", FILE_NAME},
      {"\\\\.\\UNC\\server\\share\\out.json", FILE_NAME},
      {"\\\\server\\share\\out.json", FILE_NAME},
      {"", FILE_NAME},
      {"out.txt", FILE_NAME},
      {"out.txt.", FILE_NAME},
      {"/dev/null", FILE_NAME},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.text);
#if defined(_WIN32)
    EXPECT_EQ(IsDeviceName(c.text),
              c.device == AS_OPENED ? OpensAsDevice(c.text) : c.device == DEVICE);
#else
    // Elsewhere a device is known by its file status, never by its name.
    EXPECT_FALSE(IsDeviceName(c.text));
#endif
  }
}

TEST(PlatformNames, VersionAndHelp) {
  TempDir dir;
  const sProcessResult version = RunTolvane({"--version"}, dir.path());
  EXPECT_EQ(version.out, PlatformText("tolvane " TOLVANE_PROJECT_VERSION "\n"));
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.err, "");
  const sProcessResult usage = RunTolvane({"-h"}, dir.path());
  ASSERT_EQ(usage.exitStatus, 0);
  struct sRow {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::string wrongCount = "\nWrong number of arguments.\n" + HINT;
  const sRow rows[] = {
#if defined(_WIN32)
    {{"/?"}, usage.out, 0},
#else
    {{"/?"}, PlatformText(wrongCount), 1},
#endif
    {{"/h"}, PlatformText(wrongCount), 1},
    {{"-?"}, PlatformText(wrongCount), 1},
    {{"--VERSION"}, PlatformText(wrongCount), 1},
    {{"-v"}, PlatformText(wrongCount), 1},
    {{"--version", "1"}, PlatformText("Unexpected argument: --version.\n" + HINT), 1},
    {{"/?", "1"}, PlatformText("Unexpected argument: /?.\n" + HINT), 1},
    {{"-t", "--version", "--version"}, PlatformText(wrongCount), 1},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const sProcessResult result = RunTolvane(row.args, dir.path());
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(dir.Contents().empty());
}

// Names in scripts that no single code page holds, for the S-record file and every output:
// each loads and is written under its exact name, the report and the JSON record spell it in
// UTF-8.
void CheckNamesBeyondEveryCodePage() {
  const std::string cyrillic = "\xD0\x96\xD1\x84\xD0\xB2.s19";               // Жфв.s19
  const std::string greek = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt";  // Ωμέγα.txt
  const std::string cjk = "\xE5\x9B\xBA\xE4\xBB\xB6.json";                   // 固件.json
  const std::string mixed =
      "\xC3\x96"
      "ffentlich \xE5\x9B\xBE.txt";                                        // Öffentlich 图.txt
  const std::string cFile = "\xCE\xB1\xD0\xB1.c";                          // αб.c
  const std::string patched = "\xE3\x83\x91\xE3\x83\x83\xE3\x83\x81.s19";  // パッチ.s19
  TempDir dir;
  dir.Write(cyrillic, DATA_SX);
  const sProcessResult result =
      RunTolvane(With(SETTINGS, {"-s", cyrillic, "-o", greek, "--json-file", cjk, "--map-file",
                                 mixed, "--c-file", cFile, "--insert-address", "0x90000",
                                 "--patched-srecord-file", patched}),
                 dir.path());
  const std::string report = Report(cyrillic, greek);
  EXPECT_EQ(result.out, PlatformText(report));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  const std::map<std::string, std::string> entries = dir.Contents();
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  std::vector<std::string> expected = {cyrillic, greek, cjk, mixed, cFile, patched};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(dir.Read(greek), PlatformText(report));
  EXPECT_NE(dir.Read(patched).find("S3"), std::string::npos);
  EXPECT_NE(
      dir.Read(cFile).find("\"\\320\\226\\321\\204\\320\\262.s19\""),  // the name as a C literal
      std::string::npos);

  const nlohmann::json record = nlohmann::json::parse(dir.Read(cjk));
  EXPECT_EQ(record["srecord_file"]["path"], cyrillic);
  EXPECT_EQ(record["srecord_file"]["path_bytes"], Hex(cyrillic));
  EXPECT_EQ(record["settings"]["out_file"], greek);

  // The same name refused as the output of the S-record file, spelt in the same UTF-8.
  const sProcessResult same =
      RunTolvane(With(SETTINGS, {"-s", cyrillic, "--json-file", "./" + cyrillic}), dir.path());
  EXPECT_EQ(same.out,
            PlatformText("Cannot write JSON record to the s-record file: ./" + cyrillic + ".\n"));
  EXPECT_EQ(same.exitStatus, 1);
  EXPECT_EQ(dir.Contents(), entries);
}

TEST(PlatformNames, NamesBeyondEveryCodePage) {
  CheckNamesBeyondEveryCodePage();
}

#if defined(TOLVANE_EXE_WITHOUT_MANIFEST)
// Windows before 10 version 1903 ignores the manifest, so the process's code page stays the
// ANSI one (1252 under wine): names are the same through their UTF-16 forms.
TEST(PlatformNames, NamesBeyondEveryCodePageWithoutTheManifest) {
  const std::string executable = TolvaneExecutable();
  ASSERT_EQ(_putenv_s("TOLVANE_TEST_EXE", TOLVANE_EXE_WITHOUT_MANIFEST), 0);
  CheckNamesBeyondEveryCodePage();
  const sProcessResult version = RunTolvane({"--version"}, ".");
  EXPECT_EQ(version.out, PlatformText("tolvane " TOLVANE_PROJECT_VERSION "\n"));
  ASSERT_EQ(_putenv_s("TOLVANE_TEST_EXE", executable.c_str()), 0);
}
#endif

std::string ReadSourceFile(const std::string& name) {
  std::ifstream in(PathFromText(std::string(TOLVANE_TEST_DATA) + "/../../" + name),
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The README.txt of the Windows zip names every option and every extension that README.md
// lists, so that neither document falls behind the other.
TEST(PlatformNames, WindowsReadmeNamesEveryOption) {
  const std::string readme = ReadSourceFile("README.md");
  const std::string windowsReadme = ReadSourceFile("packaging/windows/README.txt.in");
  std::vector<std::string> names;
  for (const char* table : {"<!-- table: options -->", "<!-- table: extension-options -->"}) {
    const std::size_t begin = readme.find(table);
    ASSERT_NE(begin, std::string::npos) << table;
    const std::string rows = readme.substr(begin, readme.find("\n\n", begin) - begin);
    const std::regex name("\\| `(-[-a-z]+)`");
    for (auto it = std::sregex_iterator(rows.begin(), rows.end(), name);
         it != std::sregex_iterator(); ++it) {
      names.push_back((*it)[1]);
    }
  }
  ASSERT_FALSE(names.empty());
  for (const std::string& option : names) {
    const std::regex word("(^|[^-a-z])" + option + "($|[^-a-z])");
    EXPECT_TRUE(std::regex_search(windowsReadme, word)) << "README.txt does not name " << option;
  }
}

// Every file that the tool opens by name goes through OpenPathFile, whose UTF-16 name works on
// every Windows; a narrow fopen works there only where the manifest's code page is honoured
// (Windows 10 version 1903 on, and wine, so the rows above cannot tell the two apart).
TEST(PlatformNames, FilesAreOpenedThroughTheirUtf16Names) {
  const fs::path sources = PathFromText(std::string(TOLVANE_TEST_DATA) + "/../../src");
  const std::regex narrowOpen("(^|[^A-Za-z_])(std::)?(fopen|freopen|ifstream|ofstream|fstream)\\b");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
    const std::string name = TextFromPath(fs::relative(entry.path(), sources));
    if (!entry.is_regular_file() || name == "platform/paths.cpp") continue;
    std::istringstream lines(ReadSourceFile("src/" + name));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      const std::string code = line.substr(0, line.find("//"));
      EXPECT_FALSE(std::regex_search(code, narrowOpen)) << name << ":" << number << ": " << line;
    }
  }
}

#if defined(_WIN32)

// The option of each output, for the rows that name every output in turn.
struct sOutputOption {
  std::vector<std::string> options;  // the options before the path
  const char* what;                  // how the messages name it
};

const sOutputOption OUTPUTS[] = {
    {{"-o"}, "output"},
    {{"--json-file"}, "JSON record"},
    {{"--map-file"}, "block map"},
    {{"--c-file"}, "C file"},
    {{"--insert-address", "0x90000", "--patched-srecord-file"}, "patched s-record"},
};

std::vector<std::string> Naming(const sOutputOption& output, const std::string& path) {
  std::vector<std::string> args = output.options;
  args.push_back(path);
  return args;
}

// The devices of Windows are written directly by every output, as /dev/null is elsewhere:
// no file appears, and the run succeeds.
TEST(PlatformNames, DevicesTakeEveryOutput) {
  for (const char* device : {"NUL", "nul:", "\\\\.\\NUL"}) {
    for (const sOutputOption& output : OUTPUTS) {
      SCOPED_TRACE(std::string(device) + " " + output.what);
      TempDir dir;
      dir.Write("Data.sx", DATA_SX);
      const sProcessResult result =
          RunTolvane(With(With(SETTINGS, {"-s", "Data.sx"}), Naming(output, device)), dir.path());
      EXPECT_EQ(result.out,
                PlatformText(Report("Data.sx", output.options[0] == "-o" ? device : "")));
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(dir.Contents(), (std::map<std::string, std::string>{{"Data.sx", DATA_SX}}));
    }
  }
}

// A device keeps nothing, so outputs never clash there: every output on NUL at once, under
// each of its names; nothing appears in the folder.
TEST(PlatformNames, OutputsOnDevicesNeverClash) {
  std::vector<std::vector<std::string>> runs = {
      {"-s", "Data.sx", "-o", "NUL", "--json-file", "NUL", "--map-file", "nul:", "--c-file",
       "\\\\.\\NUL", "--insert-address", "0x90000", "--patched-srecord-file", "nul"},
  };
  // Before Windows 11 a reserved name with an extension is the device too.
  if (OpensAsDevice("NUL.txt"))
    runs.push_back({"-s", "Data.sx", "-o", "NUL.txt", "--c-file", "nul.c"});
  for (const std::vector<std::string>& run : runs) {
    SCOPED_TRACE(run[1] + " " + run[3]);
    TempDir dir;
    dir.Write("Data.sx", DATA_SX);
    const sProcessResult result = RunTolvane(With(SETTINGS, run), dir.path());
    EXPECT_EQ(result.out, PlatformText(Report(run[1], run[3])));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.Contents(), (std::map<std::string, std::string>{{"Data.sx", DATA_SX}}));
  }
}

// Under \\?\ Windows takes a name as it is, a trailing dot included: out.txt. is then a file
// of its own beside out.txt, and both outputs are written.
TEST(PlatformNames, TheLiteralPrefixKeepsATrailingDot) {
  TempDir dir;
  dir.Write("Data.sx", DATA_SX);
  std::string folder = dir.path();
  for (char& c : folder) c = c == '/' ? '\\' : c;
  const sProcessResult result =
      RunTolvane(With(SETTINGS, {"-s", "Data.sx", "-o", folder + "\\out.txt", "--map-file",
                                 "\\\\?\\" + folder + "\\out.txt."}),
                 dir.path());
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(PathFromText(dir.path()))) {
    names.push_back(TextFromPath(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Data.sx", "out.txt", "out.txt."}));
  EXPECT_EQ(dir.Read("out.txt"), PlatformText(Report("Data.sx", folder + "\\out.txt")));
  // Only its literal name removes it; the folder could not be removed otherwise.
  const std::wstring literal = PathFromText("\\\\?\\" + folder + "\\out.txt.").wstring();
  EXPECT_TRUE(DeleteFileW(literal.c_str()));
}

// The path of the same file through the drive that wine maps to the Unix root, or on Windows
// itself through the volume's GUID name; empty when there is none.
std::string OtherName(const std::string& path) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  const std::wstring wide = PathFromText(path).make_preferred().wstring();
  if (unixName != nullptr) {
    char* name = unixName(wide.c_str());
    if (name == nullptr) return {};
    std::string other = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    for (char& c : other) c = c == '/' ? '\\' : c;
    return other;
  }
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  wchar_t buffer[1024];
  const DWORD length = GetFinalPathNameByHandleW(file, buffer, 1024, VOLUME_NAME_GUID);
  CloseHandle(file);
  if (length == 0 || length >= 1024) return {};
  return TextFromPath(fs::path(std::wstring(buffer, length)).make_preferred());
}

// The S-record file under another drive letter is refused by every output as under its own
// name, before anything is written; so is one new file named by two outputs through two letters.
TEST(PlatformNames, SameFileThroughAnotherDrive) {
  TempDir dir;
  dir.Write("Data.sx", DATA_SX);
  const std::string source = OtherName(dir.File("Data.sx"));
  if (source.empty()) GTEST_SKIP() << "no second name for " << dir.File("Data.sx");
  const std::string folder = OtherName(dir.path());
  ASSERT_NE(source.substr(0, 2), dir.path().substr(0, 2));
  const std::map<std::string, std::string> before = dir.Contents();
  for (const sOutputOption& output : OUTPUTS) {
    SCOPED_TRACE(output.what);
    const sProcessResult result = RunTolvane(
        With(With(SETTINGS, {"-s", dir.File("Data.sx")}), Naming(output, source)), dir.path());
    EXPECT_EQ(result.out, PlatformText("Cannot write " + std::string(output.what) +
                                       " to the s-record file: " + source + ".\n"));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.Contents(), before);
  }
  const std::string other = folder + "\\NEW.JSON";
  const sProcessResult clash = RunTolvane(
      With(SETTINGS, {"-s", "Data.sx", "--json-file", dir.File("new.json"), "--c-file", other}),
      dir.path());
  EXPECT_EQ(clash.out,
            PlatformText("Cannot write C file to the same file as JSON record: " + other + ".\n"));
  EXPECT_EQ(clash.exitStatus, 1);
  EXPECT_EQ(dir.Contents(), before);
  // Another file on the same drive, through the other letter, is fine.
  const sProcessResult fine =
      RunTolvane(With(SETTINGS, {"-s", "Data.sx", "-o", folder + "\\out.txt"}), dir.path());
  EXPECT_EQ(fine.exitStatus, 0) << fine.out;
  EXPECT_EQ(dir.Read("out.txt"), PlatformText(Report("Data.sx", folder + "\\out.txt")));
}

#endif

}  // namespace
