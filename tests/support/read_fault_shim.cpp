// A test-only library, loaded into the tool with LD_PRELOAD, that meets the reading of one file
// with what another program or the system can do to it while it is read. The environment
// variable TOLVANE_READ_FAULT holds "ACTION N PATH": at the Nth call of fread on the file at
// PATH (counted from 1),
//   truncate  the call reads, then the file is cut to the bytes read so far;
//   rewrite   the call reads, then the whole file is written again in place with the digits 0
//             and 1 swapped, the size unchanged;
//   retime    the same, and then the file's modification time set back to what it was, as a
//             program that copies times does;
//   fail      the call reads nothing and fails as a read error does (EIO);
// and with N 0, seekfail makes every fseek on the file fail, so that a reading that seeks
// shows it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct sFault {
  bool parsed = false;
  std::string action;
  long at = 0;
  std::string path;
  long reads = 0;
};

sFault& Fault() {
  static sFault fault;
  if (!fault.parsed) {
    fault.parsed = true;
    const char* text = std::getenv("TOLVANE_READ_FAULT");
    if (text != nullptr) {
      char action[32] = {};
      char path[4096] = {};
      if (std::sscanf(text, "%31s %ld %4095[^\n]", action, &fault.at, path) == 3) {
        fault.action = action;
        fault.path = path;
      }
    }
  }
  return fault;
}

// Whether stream reads the file of the fault.
bool IsTarget(std::FILE* stream) {
  const sFault& fault = Fault();
  if (fault.path.empty()) return false;
  struct stat open;
  struct stat named;
  const int descriptor = fileno(stream);
  return descriptor >= 0 && fstat(descriptor, &open) == 0 &&
         stat(fault.path.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
         open.st_dev == named.st_dev;
}

void RewriteFrom(const std::string& path, off_t offset) {
  const int descriptor = ::open(path.c_str(), O_RDWR);
  if (descriptor < 0) return;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = pread(descriptor, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '0') {
        buffer[i] = '1';
      } else if (buffer[i] == '1') {
        buffer[i] = '0';
      }
    }
    if (pwrite(descriptor, buffer, static_cast<std::size_t>(got), offset) != got) break;
    offset += got;
  }
  close(descriptor);
}

}  // namespace

extern "C" std::size_t fread(void* data, std::size_t size, std::size_t count, std::FILE* stream) {
  using Fread = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);
  static const auto real = reinterpret_cast<Fread>(dlsym(RTLD_NEXT, "fread"));
  sFault& fault = Fault();
  if (fault.action == "seekfail" || !IsTarget(stream) || ++fault.reads != fault.at) {
    return real(data, size, count, stream);
  }
  if (fault.action == "fail") {
    stream->_flags |= _IO_ERR_SEEN;
    errno = EIO;
    return 0;
  }
  const std::size_t got = real(data, size, count, stream);
  const off_t offset = lseek(fileno(stream), 0, SEEK_CUR);
  if (fault.action == "truncate") {
    if (truncate(fault.path.c_str(), offset) != 0) std::abort();
  } else if (fault.action == "rewrite" || fault.action == "retime") {
    struct stat before;
    const bool timed = stat(fault.path.c_str(), &before) == 0;
    RewriteFrom(fault.path, 0);
    if (fault.action == "retime" && timed) {
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      if (utimensat(AT_FDCWD, fault.path.c_str(), times, 0) != 0) std::abort();
    }
  }
  return got;
}

extern "C" int fseek(std::FILE* stream, long offset, int whence) {
  using Fseek = int (*)(std::FILE*, long, int);
  static const auto real = reinterpret_cast<Fseek>(dlsym(RTLD_NEXT, "fseek"));
  if (Fault().action == "seekfail" && IsTarget(stream)) {
    errno = ESPIPE;
    return -1;
  }
  return real(stream, offset, whence);
}
