// Running the built tolvane executable as a child process, for command-line tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct sProcessResult {
  int exitStatus;   // the exit status, or 128 + signal number when killed by a signal
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs the tolvane executable with args (program name not included) in workDir, with no
// standard input. When the environment variable TOLVANE_TEST_WRAPPER is set, its blank-
// separated words are put before the executable (for example a valgrind command line).
sProcessResult RunTolvane(const std::vector<std::string>& args, const std::string& workDir);

// The same, but the child's standard output is the file stdoutPath opened for writing (for
// example /dev/full, to see how the tool meets a standard output that cannot be written);
// out then stays empty, standard error is still captured.
sProcessResult RunTolvane(const std::vector<std::string>& args, const std::string& workDir,
                          const std::string& stdoutPath);

// Path of the tolvane executable under test.
std::string TolvaneExecutable();

// The bytes that a text-mode stream of this platform writes for text: on Windows every "\n"
// becomes "\r\n", elsewhere the text stays as it is. Standard output and the -o file of the
// tool are such streams.
std::string PlatformText(const std::string& text);

// The other way: text with the "\r" of each "\r\n" removed on Windows; as it is elsewhere.
// PlatformText(LfText(printed)) == printed holds only when every line end was as expected.
std::string LfText(const std::string& printed);

// A narrow text as the tool's arguments and file functions read it (UTF-8 on every platform),
// as a path; and back, with "/" as the separator. Use these instead of std::filesystem's own narrow
// conversions, which on Windows take one character per byte.
std::filesystem::path PathFromText(const std::string& text);
std::string TextFromPath(const std::filesystem::path& path);

// The text in UTF-8, as the tool reads it, of a name given in UTF-16 (UTF-32 where wchar_t
// is wider); empty when it cannot be spelt.
std::string NativeName(const std::wstring& name);

// The text that the tool receives for an argument: on Windows, which passes arguments in
// UTF-16, bytes that are not UTF-8 arrive as U+FFFD; elsewhere the text itself.
std::string ArgumentAsReceived(const std::string& text);

// The words of text between blanks; rows whose arguments hold blanks or empty texts list
// them one by one instead.
std::vector<std::string> Split(const std::string& text);

// value in upper-case hex digits, at least digits of them.
std::string Hex(std::uint32_t value, int digits);

// The slot bytes of the five words of a report ("{0x........, 0x........, ..."), most
// significant byte first; empty when the report has no array.
std::vector<std::uint8_t> SlotOfReport(const std::string& report);

// A fresh empty directory under the system temporary directory, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Every entry of the directory by name, with its content.
  std::map<std::string, std::string> Contents() const;

 private:
  std::string path_;
};

// Whether the tests run under AddressSanitizer or ThreadSanitizer, whose shadow memory does not
// fit the address-space limit of a NO_THREAD_STACK run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SANITIZED_BUILD = true;
#else
inline constexpr bool SANITIZED_BUILD = false;
#endif
#else
inline constexpr bool SANITIZED_BUILD = false;
#endif

#if !defined(_WIN32)
// How RunLimitedTolvane keeps the tool's threads in check.
enum class eRunLimit {
  ONE_PROCESSOR,    // the run's processors narrowed to the one the test runs on (Linux)
  NO_THREAD_STACK,  // each thread's stack would be the 2 GB of the stack limit, in 1 GB of
                    // address space, so that no thread can start
};

// Runs the tolvane executable with args in dir under limit, with no input; the files that
// catch its standard output and error are removed again, so that dir holds only what the run
// left.
sProcessResult RunLimitedTolvane(const TempDir& dir, const std::vector<std::string>& args,
                                 eRunLimit limit);

// The same with environment (NAME=value each) added to the tool's, and, when addressSpace is
// not 0, its address space limited to that many bytes.
sProcessResult RunTolvaneWithin(const TempDir& dir, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment,
                                std::uint64_t addressSpace);

// The shim that meets the tool's reading of a file with faults (support/read_fault_shim.cpp),
// where the build has one (not under a sanitizer, which must come first), else empty; and the
// environment that loads it with the fault "ACTION N PATH".
std::string ReadFaultShim();
std::vector<std::string> ReadFaultEnvironment(const std::string& fault);
#endif
