/*
 * Runs the tool under test as a child process and returns its exit status, standard output and
 * standard error, with helpers for text, paths and temporary directories around such runs.
 * RunTolvane joins the optional wrapper words, the executable and the arguments, starts them in
 * the given directory and drains both outputs before it collects the status. The Windows and POSIX
 * halves define the same functions, so callers need no conditions for the platform. The limited
 * runs exist on POSIX only, leave the wrapper out and collect the output through files in a
 * TempDir instead of pipes.
 */
#include "support/process.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <cerrno>
#endif

// Runs of white space separate the words, so no word is empty and blank text gives an empty list.
// Quotes have no meaning here.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Pads with zeros to at least the given digits and never cuts a wider value: 0x1F with 4 digits
// gives "001F", 0x12345 with 4 gives "12345".
std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// The environment is read at each call and wins over the path built in as TOLVANE_EXE.
std::string TolvaneExecutable() {
  const char* overridden = std::getenv("TOLVANE_TEST_EXE");
  return overridden != nullptr ? overridden : TOLVANE_EXE;
}

namespace {

// The words that go before the executable on the command line, none when the variable is unset.
// They are split at white space, so a wrapper path with a blank in it cannot be given.
std::vector<std::string> WrapperWords() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("TOLVANE_TEST_WRAPPER");
  if (wrapper == nullptr) return words;
  std::istringstream in(wrapper);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

// An empty stdoutPath means that standard output is captured in the result rather than sent to a
// file.
sProcessResult RunTolvane(const std::vector<std::string>& args, const std::string& workDir) {
  return RunTolvane(args, workDir, "");
}

#if defined(_WIN32)

namespace {

// UTF-8 to UTF-16 in two calls: the first only measures, the second fills. The length is passed
// explicitly, so no terminating zero is counted. Empty text returns early because the conversion
// function rejects a length of zero.
std::wstring Widened(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One argument quoted so that the child's C runtime splits it back out unchanged: inside
// quotes, backslashes are literal except in front of a quote or the closing quote.
void AppendQuoted(std::wstring* line, const std::wstring& arg) {
  // An empty argument has to be quoted too, or it would vanish from the command line and shift
  // those after it.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += arg;
    return;
  }
  *line += L'"';
  // Backslashes are held back until the next character shows whether they need doubling.
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, each backslash is doubled and one more escapes the quote: one backslash and
    // a quote become 2 * 1 + 1 = 3 backslashes and the quote. Before any other character they go
    // out as they were.
    line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  // Backslashes at the end stand before the closing quote, so they are doubled; otherwise the last
  // one would escape that quote and the next argument would run into this one.
  line->append(2 * backslashes, L'\\');
  *line += L'"';
}

// Reads until the pipe breaks, which happens once every write handle is closed. The caller must
// therefore have closed its own write end first.
std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

// One launch; false when the process could not be started at all.
bool LaunchOnce(const std::wstring& application, std::wstring commandLine,
                const std::string& workDir, const std::string& stdoutPath, sProcessResult* result) {
  // Makes the handles created with it inheritable, as the child can use them as its standard
  // handles only then.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  // The read ends belong to this process alone, so inheritance is taken from them again.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  HANDLE output = outWrite;
  // OPEN_EXISTING means that the target must already be there; a missing one throws instead of
  // being created.
  if (!stdoutPath.empty()) {
    output = CreateFileW(PathFromText(stdoutPath).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + stdoutPath);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const std::wstring directory = PathFromText(workDir).wstring();
  // CreateProcessW may write into the command line, hence the by-value parameter and data(). A
  // null application makes it search for the first word of the command line.
  const BOOL started = CreateProcessW(application.empty() ? nullptr : application.c_str(),
                                      commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, directory.c_str(), &startup, &process);
  // The child has its own copies by now. If the write ends stayed open here, the reads below would
  // never see the end of the output.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(input);
  if (output != outWrite) CloseHandle(output);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    return false;
  }
  std::string err;
  // Both pipes are read at the same time: a child that fills one pipe while only the other is read
  // would block, and this process with it.
  std::thread errReader([&] { err = ReadAll(errRead); });
  result->out = ReadAll(outRead);
  errReader.join();
  result->err = err;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result->exitStatus = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(outRead);
  CloseHandle(errRead);
  return true;
}

// A run that ended the way no run of the tool ends: an NTSTATUS exit code (a loader or
// start-up failure) or a message of wine's own on standard error.
bool LooksLikeFailedStart(const sProcessResult& result) {
  // The exit code was stored as an int, where NTSTATUS errors are negative; the cast back makes
  // 0xC0000135, for one, compare as the large number it is.
  const auto code = static_cast<DWORD>(result.exitStatus);
  return code >= 0xC0000000u || result.err.find("wine") != std::string::npos;
}

}  // namespace

sProcessResult RunTolvane(const std::vector<std::string>& args, const std::string& workDir,
                          const std::string& stdoutPath) {
  std::vector<std::string> command = WrapperWords();
  // The executable is found from this process's directory, not the child's.
  const std::string executable =
      TextFromPath(std::filesystem::absolute(PathFromText(TolvaneExecutable())));
  command.push_back(executable);
  command.insert(command.end(), args.begin(), args.end());
  std::wstring commandLine;
  for (const std::string& word : command) {
    if (!commandLine.empty()) commandLine += L' ';
    AppendQuoted(&commandLine, Widened(word));
  }
  // The sizes match only without wrapper words; then the exact path is started. With a wrapper the
  // name stays empty, and the system looks up the wrapper from the command line.
  const std::wstring application = command.size() == args.size() + 1 ? Widened(executable) : L"";

  // A start that fails for the emulator's own reasons is retried once; the second result is
  // returned as it is, so that such a run never passes.
  sProcessResult result{0, {}, {}};
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Starts from an empty result, so that nothing of a failed first attempt is left in the
    // second.
    result = sProcessResult{0, {}, {}};
    const bool started = LaunchOnce(application, commandLine, workDir, stdoutPath, &result);
    if (started && !LooksLikeFailedStart(result)) return result;
    if (!started && attempt == 1) throw std::runtime_error("cannot start " + executable);
  }
  return result;
}

// Turns each LF into CR LF, as text mode output does on Windows. The input should hold bare LFs: a
// CR LF in it would come out as CR CR LF.
std::string PlatformText(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// Drops a CR only directly before an LF; a CR alone stays, so that a stray one still shows in a
// comparison.
std::string LfText(const std::string& printed) {
  std::string lf;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] == '\r' && i + 1 < printed.size() && printed[i + 1] == '\n') continue;
    lf += printed[i];
  }
  return lf;
}

std::filesystem::path PathFromText(const std::string& text) {
  return std::filesystem::path(Widened(text));
}

// The generic form has forward slashes, so expected texts can be the same on both platforms.
std::string TextFromPath(const std::filesystem::path& path) {
  const std::wstring wide = path.generic_wstring();
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

std::string NativeName(const std::wstring& name) {
  return TextFromPath(std::filesystem::path(name));
}

// Takes the text to UTF-16 and back, the way an argument travels to the child. Valid UTF-8 comes
// back unchanged; invalid bytes come back as replacement characters.
std::string ArgumentAsReceived(const std::string& text) {
  const std::wstring wide = Widened(text);
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string received(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), received.data(),
                      length, nullptr, nullptr);
  return received;
}

#else

sProcessResult RunTolvane(const std::vector<std::string>& args, const std::string& workDir,
                          const std::string& stdoutPath) {
  std::vector<std::string> command = WrapperWords();
  command.push_back(TolvaneExecutable());
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of command, which must not change or go away before the
  // exec.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard input is empty, so a child that reads it meets the end at once instead of waiting
    // for a terminal.
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    if (stdoutPath.empty()) {
      dup2(outPipe[1], 1);
    } else {
      // Opened before the chdir, so a relative path counts from the parent's directory. Without
      // O_CREAT the file must exist; the status 125 tells this failure from 126 for the directory
      // and 127 for the exec.
      const int outFile = open(stdoutPath.c_str(), O_WRONLY);
      if (outFile < 0) _exit(125);
      dup2(outFile, 1);
    }
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    // execvp searches PATH for a name without a slash, so a wrapper can be given by its bare name.
    execvp(argv[0], argv.data());
    // _exit, not exit: the child holds copies of the parent's stream buffers and must neither
    // flush them nor run the parent's exit handlers.
    _exit(127);
  }
  // While the parent holds a write end, read never reports the end of the output and the loop
  // below would not finish.
  close(outPipe[1]);
  close(errPipe[1]);

  sProcessResult result{0, {}, {}};
  // Both pipes are polled together, since a child blocked on a full error pipe would never finish
  // its standard output.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe has descriptor -1, which poll skips. POLLHUP alone leads to a read as well,
      // because that read returns the 0 that closes the pipe.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        // Marks this pipe as done; the loop ends when both are.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A death by signal is reported as shells do it: SIGKILL, which is 9, gives 137.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Text is printed with bare LFs here, so this and LfText change nothing.
std::string PlatformText(const std::string& text) {
  return text;
}

std::string LfText(const std::string& printed) {
  return printed;
}

std::filesystem::path PathFromText(const std::string& text) {
  return std::filesystem::path(text);
}

std::string TextFromPath(const std::filesystem::path& path) {
  return path.native();
}

// Encodes the name as UTF-8 by hand, independent of the locale. Each wchar_t is taken as a whole
// code point; surrogate pairs are not joined.
std::string NativeName(const std::wstring& name) {
  std::string text;
  for (const wchar_t c : name) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      // Two bytes: the upper five bits, then the lower six. U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80
      // | 0x29 = 0xA9.
      text += static_cast<char>(0xC0 | code >> 6);
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | code >> 12);
      text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Four bytes, with three, six, six and six bits: U+1F600 gives F0 9F 98 80.
      text += static_cast<char>(0xF0 | code >> 18);
      text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

std::string ArgumentAsReceived(const std::string& text) {
  return text;
}

#endif

TempDir::TempDir() {
  // A name of its own under the temporary directory: created here, so no other run has it.
  static std::mt19937_64 names(std::random_device{}());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "tolvane-test-" << std::hex << names();
    const std::filesystem::path candidate = base / name.str();
    std::error_code error;
    // create_directory returns false both for a name already taken and for an error. Either way
    // another name is tried, and the constructor throws after 100 attempts.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = TextFromPath(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

// Adds the owner's permissions first, since a directory that a test made read-only could not be
// emptied. The error codes are ignored, because a destructor must not throw.
TempDir::~TempDir() {
  std::error_code error;
  const std::filesystem::path path = PathFromText(path_);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path, error);
}

// Binary mode keeps line ends as given on Windows too. An existing file is replaced.
void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(PathFromText(File(name)), std::ios::binary);
  out << content;
}

// A file that cannot be opened reads as empty text; use Exists to tell it from an empty file.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(PathFromText(File(name)), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempDir::Exists(const std::string& name) const {
  std::error_code error;
  return std::filesystem::exists(PathFromText(File(name)), error);
}

// Lists only the directory itself, without descending. The map sorts by name, so two results
// compare equal whatever order the file system lists the entries in.
std::map<std::string, std::string> TempDir::Contents() const {
  std::map<std::string, std::string> entries;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(PathFromText(path_))) {
    const std::string name = TextFromPath(entry.path().filename());
    entries[name] = Read(name);
  }
  return entries;
}

// Finds the first line that starts with "{0x" and reads five words from it, 20 bytes in all.
// Without such a line the result is empty; a line that is cut short or holds no hex digits where a
// word is due makes substr or stoul throw.
std::vector<std::uint8_t> SlotOfReport(const std::string& report) {
  std::vector<std::uint8_t> slot;
  const std::size_t line = report.find("\n{0x");
  if (line == std::string::npos) return slot;
  for (std::size_t word = 0; word < 5; ++word) {
    // The first digits come 4 characters after the line feed found, and words are 12 apart: "0x",
    // eight digits and two separator characters. For line = 100 they start at 104, 116, 128, 140
    // and 152.
    const auto value =
        static_cast<std::uint32_t>(std::stoul(report.substr(line + 4 + 12 * word, 8), nullptr, 16));
    // The highest byte goes first: 0x12345678 becomes 12 34 56 78.
    for (int shift = 24; shift >= 0; shift -= 8) {
      slot.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  return slot;
}

#if !defined(_WIN32)
namespace {

// Whether a child runs with one processor, no thread stack, or as it is.
enum class eChildLimit { ONE_PROCESSOR, NO_THREAD_STACK, NONE };

sProcessResult RunChild(const TempDir& dir, const std::vector<std::string>& args, eChildLimit limit,
                        const std::vector<std::string>& environment, std::uint64_t addressSpace);

}  // namespace

sProcessResult RunLimitedTolvane(const TempDir& dir, const std::vector<std::string>& args,
                                 eRunLimit limit) {
  return RunChild(
      dir, args,
      limit == eRunLimit::ONE_PROCESSOR ? eChildLimit::ONE_PROCESSOR : eChildLimit::NO_THREAD_STACK,
      {}, 0);
}

// Each environment entry has the form NAME=value and is added to the inherited environment. An
// addressSpace of 0 sets no limit; otherwise it is in bytes.
sProcessResult RunTolvaneWithin(const TempDir& dir, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment,
                                std::uint64_t addressSpace) {
  return RunChild(dir, args, eChildLimit::NONE, environment, addressSpace);
}

// Empty when the build has no such library or is a sanitized one; callers should check for that
// before they count on a fault.
std::string ReadFaultShim() {
#if defined(TOLVANE_READ_FAULT_SHIM)
  return SANITIZED_BUILD ? std::string() : std::string(TOLVANE_READ_FAULT_SHIM);
#else
  return std::string();
#endif
}

std::vector<std::string> ReadFaultEnvironment(const std::string& fault) {
  return {"LD_PRELOAD=" + ReadFaultShim(), "TOLVANE_READ_FAULT=" + fault};
}

namespace {

// The child writes to two files in dir, so the parent can simply wait without draining pipes. The
// files are read and removed after the run, and any earlier files of these names are lost.
sProcessResult RunChild(const TempDir& dir, const std::vector<std::string>& args, eChildLimit limit,
                        const std::vector<std::string>& environment, std::uint64_t addressSpace) {
  const std::string outPath = dir.File("limited.out");
  const std::string errPath = dir.File("limited.err");
  const std::string exe = TolvaneExecutable();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    // Set-up failures in the child end it with 126, so they surface as an exit status of the run.
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (limit == eChildLimit::ONE_PROCESSOR) {
#if defined(__linux__)
      cpu_set_t one;
      CPU_ZERO(&one);
      // Pins the child to the processor it is running on, which it is surely allowed to use;
      // processor 0 may be outside its permitted set and is only the fallback.
      CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
#endif
    } else if (limit == eChildLimit::NO_THREAD_STACK) {
      // glibc takes the default size of thread stacks from the soft stack limit. A new thread thus
      // asks for 2 GiB within an address space of 1 GiB and cannot start, while the main stack
      // grows only as needed.
      const rlimit stack{rlim_t{2} << 30, RLIM_INFINITY};
      const rlimit space{rlim_t{1} << 30, RLIM_INFINITY};
      if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
    }
    for (const std::string& entry : environment) {
      // putenv keeps the pointer instead of copying; the strings live in the child's copy of
      // memory until the exec replaces it.
      if (putenv(const_cast<char*>(entry.c_str())) != 0) _exit(126);
    }
    // Set last before the exec, so that the limit weighs on the tool and hardly on the set-up.
    if (addressSpace != 0) {
      const rlimit space{static_cast<rlim_t>(addressSpace), RLIM_INFINITY};
      if (setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  sProcessResult result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                        dir.Read("limited.out"), dir.Read("limited.err")};
  // Removed so that a later Contents() shows only what the test and the tool left behind.
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

}  // namespace
#endif
