// The C functions of <tolvane/tolvane.h> over the checks of check_signatures: nothing of C++
// crosses the boundary, an exception neither (a failed allocation is a message).
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "lib/api/check_signatures.h"
#include "tolvane/tolvane.h"

// The handle given to C callers, with its own copy of the check that ReadCheck gave. Computing
// words leaves it unchanged, since SignaturesOfFile and SignaturesOfImage work on a copy, so one
// handle can serve run after run.
struct tolvane_check {
  sCheck check;
};

namespace {

// The message of error as the C API gives it: the text that the command line prints, without
// the line end that ends it.
std::string MessageOf(const Error& error) {
  std::string text = error.text;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Cuts the text to size - 1 bytes and ends it with a zero byte: a 14-byte text in a 10-byte buffer
// keeps 9 bytes. The test for size 0 comes first because size - 1 would wrap to a huge length.
void CopyMessage(const std::string& text, char* message, std::size_t size) {
  if (message == nullptr || size == 0) return;
  const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(message, text.data(), length);
  message[length] = '\0';
}

int Fail(const Error& error, char* message, std::size_t size) {
  CopyMessage(MessageOf(error), message, size);
  return 1;
}

// What the command line prints when a run cannot have the memory that reading its input needs;
// without an input, the same words for the check itself.
int FailOutOfMemory(const char* path, std::uint32_t words[5], std::size_t* count, char* message,
                    std::size_t size) {
  // tolvane_check_create passes null here, as it has no words to clear.
  if (words != nullptr) {
    for (unsigned k = 0; k < MISR_WORD_COUNT; ++k) words[k] = 0;
  }
  if (count != nullptr) *count = 0;
  const std::string text =
      path != nullptr ? std::string("Not enough memory to read the s-record file: ") + path + "."
                      : std::string("Not enough memory.");
  CopyMessage(text, message, size);
  return 1;
}

// Needs room for five words; count may be null. A failure clears the words and the count, so
// nothing of an earlier call remains beside its message. On success all five are copied: for
// Optimized D Flash the count is 2 and words[2] to words[4] are 0, as WordsOf left them.
int Give(const Result<CheckSignatures>& result, std::uint32_t words[5], std::size_t* count,
         char* message, std::size_t size) {
  if (!result.ok()) {
    for (unsigned k = 0; k < MISR_WORD_COUNT; ++k) words[k] = 0;
    if (count != nullptr) *count = 0;
    return Fail(result.error(), message, size);
  }
  for (unsigned k = 0; k < MISR_WORD_COUNT; ++k) words[k] = result->words[k];
  if (count != nullptr) *count = result->count;
  // Replaces the text that an earlier failure may have left in the buffer.
  CopyMessage("", message, size);
  return 0;
}

}  // namespace

extern "C" {

int tolvane_signatures(const char* options, const char* path, uint32_t words[5], size_t* count,
                       char* message, size_t message_size) {
  try {
    const Result<sCheck> check = ReadCheck(options);
    // The Error converts to a failed Result, so bad options take the same path as a failed run.
    if (!check.ok()) return Give(check.error(), words, count, message, message_size);
    return Give(SignaturesOfFile(*check, path), words, count, message, message_size);
  } catch (const std::bad_alloc&) {
    return FailOutOfMemory(path, words, count, message, message_size);
  }
}

// The caller owns the new handle and ends it with tolvane_check_free. The pointer is cleared
// first, so a failure leaves null in it.
int tolvane_check_create(const char* options, tolvane_check** check, char* message,
                         size_t message_size) {
  *check = nullptr;
  try {
    Result<sCheck> read = ReadCheck(options);
    if (!read.ok()) return Fail(read.error(), message, message_size);
    *check = new tolvane_check{*read};
    CopyMessage("", message, message_size);
    return 0;
  } catch (const std::bad_alloc&) {
    return FailOutOfMemory(nullptr, nullptr, nullptr, message, message_size);
  }
}

// A null handle is allowed: delete does nothing with it.
void tolvane_check_free(tolvane_check* check) {
  delete check;
}

void tolvane_check_describe(const tolvane_check* check, tolvane_check_info* info) {
  const sCheckSettings& settings = check->check.settings;
  info->flash_type = settings.flashType;
  info->array_size = settings.arraySize;
  info->array_address = settings.effectiveBase;
  info->word_count = SignatureWordCount(settings.flashType);
  info->sequential = settings.addressSequence == SEQ_SEQUENTIAL ? 1 : 0;
}

int tolvane_check_file(const tolvane_check* check, const char* path, uint32_t words[5],
                       size_t* count, char* message, size_t message_size) {
  try {
    return Give(SignaturesOfFile(check->check, path), words, count, message, message_size);
  } catch (const std::bad_alloc&) {
    return FailOutOfMemory(path, words, count, message, message_size);
  }
}

// An image of exactly the array's size is read in place; another size goes through a buffer of the
// array's size.
int tolvane_check_image(const tolvane_check* check, const uint8_t* image, size_t size,
                        uint32_t words[5], size_t* count, char* message, size_t message_size) {
  try {
    return Give(SignaturesOfImage(check->check, image, size), words, count, message, message_size);
  } catch (const std::bad_alloc&) {
    return FailOutOfMemory(nullptr, words, count, message, message_size);
  }
}

}  // extern "C"
