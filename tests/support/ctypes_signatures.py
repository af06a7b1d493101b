"""Loads libtolvane through ctypes, as a Python build script would, and prints the words of
tolvane_signatures for OPTIONS over FILE as the report's initializer row, or the message.

    python3 ctypes_signatures.py LIBRARY FILE OPTIONS [no-more-memory]

With no-more-memory the process may map no page beyond those it holds when it calls the
library, so that what the call needs is memory that cannot be had.
"""
import ctypes
import resource
import sys

library = ctypes.CDLL(sys.argv[1])
signatures = library.tolvane_signatures
signatures.restype = ctypes.c_int
signatures.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint32),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p, ctypes.c_size_t]
words = (ctypes.c_uint32 * 5)()
count = ctypes.c_size_t(0)
message = ctypes.create_string_buffer(256)
if sys.argv[4:] == ["no-more-memory"]:
    with open("/proc/self/statm") as statm:
        held = int(statm.read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (held, held))
status = signatures(sys.argv[3].encode(), sys.argv[2].encode(), words, ctypes.byref(count),
                    message, len(message))
if status != 0:
    print(message.value.decode())
    sys.exit(status)
print("{" + ", ".join("0x%08x" % words[k] for k in range(count.value)) + "}")
