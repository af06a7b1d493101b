"""Loads libtolvane through ctypes, as a Python build script would, and prints the words of
tolvane_signatures for OPTIONS over FILE as the report's initializer row, or the message.

    python3 ctypes_signatures.py LIBRARY FILE OPTIONS
"""
import ctypes
import sys

library = ctypes.CDLL(sys.argv[1])
signatures = library.tolvane_signatures
signatures.restype = ctypes.c_int
signatures.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint32),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p, ctypes.c_size_t]
words = (ctypes.c_uint32 * 5)()
count = ctypes.c_size_t(0)
message = ctypes.create_string_buffer(256)
status = signatures(sys.argv[3].encode(), sys.argv[2].encode(), words, ctypes.byref(count),
                    message, len(message))
if status != 0:
    print(message.value.decode())
    sys.exit(status)
print("{" + ", ".join("0x%08x" % words[k] for k in range(count.value)) + "}")
