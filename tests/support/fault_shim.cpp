// A library that the output tests load into the tool (LD_PRELOAD) to make one of its system
// calls fail, or to end the process at it, without root and without touching the file system.
//
//   TOLVANE_FAULTS="rename:2:EIO,link:1:KILL,rename:3:TERM@after"
//
// Each fault names a function, the call of it to meet (1 for the first call of the process, 0
// for every call) and
// what happens there: an errno name makes that call fail with it, the real call not made; a
// signal name (KILL, TERM, INT, HUP, STOP) sends the process that signal, before the real call, or
// after it with "@after". Calls of the named functions from the tool and from the C++ runtime
// are counted; the C library's own inner calls (fopen's open) are not.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum eCall {
  CALL_OPEN,
  CALL_LINK,
  CALL_RENAME,
  CALL_UNLINK,
  CALL_FCHMOD,
  CALL_FCHOWN,
  CALL_FSYNC,
  CALL_FCLOSE,
  CALL_UTIMENSAT,
  CALL_FSEEK,
  CALL_COUNT
};

constexpr const char* CALL_NAMES[CALL_COUNT] = {"open",   "link",  "rename", "unlink",    "fchmod",
                                                "fchown", "fsync", "fclose", "utimensat", "fseek"};

struct sFault {
  int call;
  long occurrence;
  int error;   // the errno to fail with; 0 for a signal
  int signal;  // the signal to send; 0 for an error
  bool after;  // the signal after the real call
};

constexpr int MAX_FAULTS = 8;
sFault faults[MAX_FAULTS];
int faultCount = -1;  // not read yet
std::atomic<long> calls[CALL_COUNT];

struct sName {
  const char* name;
  int value;
};

constexpr sName ERRORS[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EPERM", EPERM},
                            {"EACCES", EACCES}, {"EXDEV", EXDEV},   {"EMLINK", EMLINK},
                            {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"ENOTSUP", ENOTSUP},
                            {"EEXIST", EEXIST}};
constexpr sName SIGNALS[] = {
    {"KILL", SIGKILL}, {"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}, {"STOP", SIGSTOP}};

int Lookup(const sName* names, std::size_t count, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strlen(names[i].name) == length && std::strncmp(names[i].name, text, length) == 0) {
      return names[i].value;
    }
  }
  return 0;
}

// Reads TOLVANE_FAULTS once; a fault that it cannot read ends the process with status 99, so
// that a test row with a typing error fails rather than passes.
void ReadFaults() {
  if (faultCount >= 0) return;
  faultCount = 0;
  const char* text = std::getenv("TOLVANE_FAULTS");
  while (text != nullptr && *text != '\0' && faultCount < MAX_FAULTS) {
    const char* end = std::strchr(text, ',');
    if (end == nullptr) end = text + std::strlen(text);
    const char* colon = static_cast<const char*>(std::memchr(text, ':', end - text));
    const char* second =
        colon != nullptr ? static_cast<const char*>(std::memchr(colon + 1, ':', end - colon - 1))
                         : nullptr;
    if (second == nullptr) _exit(99);
    sFault& fault = faults[faultCount++];
    fault = sFault{-1, std::atol(colon + 1), 0, 0, false};
    for (int c = 0; c < CALL_COUNT; ++c) {
      if (std::strlen(CALL_NAMES[c]) == static_cast<std::size_t>(colon - text) &&
          std::strncmp(CALL_NAMES[c], text, colon - text) == 0) {
        fault.call = c;
      }
    }
    const char* action = second + 1;
    const char* at = static_cast<const char*>(std::memchr(action, '@', end - action));
    const std::size_t length = (at != nullptr ? at : end) - action;
    fault.after = at != nullptr;
    fault.error = Lookup(ERRORS, sizeof ERRORS / sizeof ERRORS[0], action, length);
    fault.signal = Lookup(SIGNALS, sizeof SIGNALS / sizeof SIGNALS[0], action, length);
    if (fault.call < 0 || fault.occurrence < 0 || (fault.error == 0 && fault.signal == 0)) {
      _exit(99);
    }
    text = *end == ',' ? end + 1 : end;
  }
}

// The faults at this call of call, if any, taken together: a signal and then an error, so
// that a process can be stopped at a call that then fails.
thread_local sFault found;

const sFault* FaultAt(eCall call) {
  ReadFaults();
  const long n = ++calls[call];
  const sFault* any = nullptr;
  for (int i = 0; i < faultCount; ++i) {
    const sFault& fault = faults[i];
    if (fault.call != call || (fault.occurrence != n && fault.occurrence != 0)) continue;
    if (any == nullptr) found = sFault{call, n, 0, 0, false};
    any = &found;
    if (fault.error != 0) found.error = fault.error;
    if (fault.signal != 0) {
      found.signal = fault.signal;
      found.after = fault.after;
    }
  }
  return any;
}

// What happens before the real call: true when it is not to be made (errno set).
bool Before(const sFault* fault) {
  if (fault == nullptr) return false;
  if (fault->signal != 0 && !fault->after) kill(getpid(), fault->signal);
  if (fault->error != 0) {
    errno = fault->error;
    return true;
  }
  return false;
}

template <typename T>
T After(const sFault* fault, T result) {
  if (fault != nullptr && fault->signal != 0 && fault->after) {
    const int saved = errno;
    kill(getpid(), fault->signal);
    errno = saved;
  }
  return result;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const auto real = Real<int (*)(const char*, int, ...)>("open");
  const sFault* fault = FaultAt(CALL_OPEN);
  if (Before(fault)) return -1;
  return After(fault, real(path, flags, mode));
}

int link(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("link");
  const sFault* fault = FaultAt(CALL_LINK);
  if (Before(fault)) return -1;
  return After(fault, real(from, to));
}

int rename(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  const sFault* fault = FaultAt(CALL_RENAME);
  if (Before(fault)) return -1;
  return After(fault, real(from, to));
}

int unlink(const char* path) {
  static const auto real = Real<int (*)(const char*)>("unlink");
  const sFault* fault = FaultAt(CALL_UNLINK);
  if (Before(fault)) return -1;
  return After(fault, real(path));
}

int fchmod(int descriptor, mode_t mode) {
  static const auto real = Real<int (*)(int, mode_t)>("fchmod");
  const sFault* fault = FaultAt(CALL_FCHMOD);
  if (Before(fault)) return -1;
  return After(fault, real(descriptor, mode));
}

int fchown(int descriptor, uid_t owner, gid_t group) {
  static const auto real = Real<int (*)(int, uid_t, gid_t)>("fchown");
  const sFault* fault = FaultAt(CALL_FCHOWN);
  if (Before(fault)) return -1;
  return After(fault, real(descriptor, owner, group));
}

int fsync(int descriptor) {
  static const auto real = Real<int (*)(int)>("fsync");
  const sFault* fault = FaultAt(CALL_FSYNC);
  if (Before(fault)) return -1;
  return After(fault, real(descriptor));
}

int fclose(FILE* file) {
  static const auto real = Real<int (*)(FILE*)>("fclose");
  const sFault* fault = FaultAt(CALL_FCLOSE);
  if (Before(fault)) {
    real(file);  // a close that fails has closed the file all the same
    errno = fault->error;
    return EOF;
  }
  return After(fault, real(file));
}

// Sets the time stamp of a file (std::filesystem::last_write_time).
int utimensat(int folder, const char* path, const struct timespec times[2], int flags) {
  static const auto real =
      Real<int (*)(int, const char*, const struct timespec*, int)>("utimensat");
  const sFault* fault = FaultAt(CALL_UTIMENSAT);
  if (Before(fault)) return -1;
  return After(fault, real(folder, path, times, flags));
}

// Moves a stream to a place in its file, its buffer written first.
int fseek(FILE* file, long offset, int origin) {
  static const auto real = Real<int (*)(FILE*, long, int)>("fseek");
  const sFault* fault = FaultAt(CALL_FSEEK);
  if (Before(fault)) return -1;
  return After(fault, real(file, offset, origin));
}

}  // extern "C"
