#include "app/patched_output_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/output_set.h"
#include "app/run_settings.h"
#include "lib/output/patched_output.h"
#include "platform/paths.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace {

// The copy begun while the file is loaded; null when there is none.
sNewOutput* earlyOutput = nullptr;

std::FILE* FileOf(void* context) {
  return static_cast<sNewOutput*>(context)->file;
}

bool Write(void* context, const char* bytes, std::size_t size) {
  std::FILE* file = FileOf(context);
  // A failed write leaves its mark in the stream, and the writing stops there.
  if (std::ferror(file) != 0) return false;
  return std::fwrite(bytes, 1, size, file) == size;
}

bool Seek(void* context, std::uint64_t position) {
  return std::fseek(FileOf(context), static_cast<long>(position), SEEK_SET) == 0;
}

// The temporary file of the output opened for reading again, for what was written into it.
bool ReadBack(void* context, std::uint64_t position, std::uint64_t size, std::string* text) {
  const sNewOutput& output = *static_cast<sNewOutput*>(context);
  std::fflush(output.file);
  std::FILE* early = OpenPathFile(output.temporary.u8string().c_str(), "rb");
  bool read = early != nullptr && std::fseek(early, static_cast<long>(position), SEEK_SET) == 0;
  if (read) {
    text->resize(static_cast<std::size_t>(size));
    read = std::fread(&(*text)[0], 1, text->size(), early) == text->size();
  }
  if (early != nullptr) std::fclose(early);
  return read;
}

bool Truncate(void* context, std::uint64_t size) {
  const sNewOutput& output = *static_cast<sNewOutput*>(context);
  std::fflush(output.file);
  std::error_code error;
  std::filesystem::resize_file(output.temporary, size, error);
  return !error;
}

void Unbuffer(void* context) {
  std::setvbuf(FileOf(context), nullptr, _IONBF, 0);
}

// Asks the file system for the room of the whole file at once, which on Linux makes writing
// it in pieces about twice as fast; where it cannot, the writes take the room as they go.
void Reserve(void* context, std::uint64_t size) {
#if defined(__linux__)
  // The size stays that of what is written.
  if (size > 0) {
    (void)fallocate(fileno(FileOf(context)), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  }
#else
  (void)context;
  (void)size;
#endif
}

sPatchFile PatchFileOf(sNewOutput* output) {
  sPatchFile file;
  file.context = output;
  file.sink = Sink{output, Write};
  file.seek = Seek;
  file.readBack = ReadBack;
  file.truncate = Truncate;
  file.unbuffer = Unbuffer;
  file.reserve = Reserve;
  return file;
}

}  // namespace

void WantPatchedOutput(const sRunFiles& files, const sCheck* checks, std::size_t count) {
  earlyOutput = nullptr;
  if (WantsEarlyCopy(files, checks, count)) {
    earlyOutput = RunOutputs().TryBegin(files.patchedPath, "patched s-record", true);
  }
  const sPatchFile early = earlyOutput != nullptr ? PatchFileOf(earlyOutput) : sPatchFile{};
  WantPatchSource(&runPatched, files, checks, count, earlyOutput != nullptr ? &early : nullptr);
}

Status WritePatchedOutput(const sRunFiles& files) {
  if (files.patchedPath == nullptr) return Status();
  sNewOutput* output = earlyOutput;
  if (output == nullptr) {
    Result<sNewOutput*> begun = RunOutputs().Begin(files.patchedPath, "patched s-record", true);
    TOLVANE_TRY(begun);
    output = *begun;
  }
  TOLVANE_TRY(WritePatchedFile(&runPatched, runInput, files, PatchFileOf(output)));
  return RunOutputs().End(output);
}
