// Where a writer of the library puts its bytes: a function with the context it needs. The
// library never writes to standard output or opens an output itself; the caller decides
// whether the bytes go to a staged file, standard output or memory.
#pragma once

#include <cstddef>
#include <string>

struct Sink {
  void* context = nullptr;
  // Writes size bytes; false when they could not all be written (the writer then stops).
  bool (*write)(void* context, const char* bytes, std::size_t size) = nullptr;

  bool Write(const char* bytes, std::size_t size) const { return write(context, bytes, size); }
  bool Write(const std::string& text) const { return Write(text.data(), text.size()); }
};

// A sink that appends to a string.
inline Sink StringSink(std::string* text) {
  return Sink{text, [](void* context, const char* bytes, std::size_t size) {
                static_cast<std::string*>(context)->append(bytes, size);
                return true;
              }};
}
