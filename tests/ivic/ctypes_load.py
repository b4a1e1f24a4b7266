#!/usr/bin/env python3
"""Python's ctypes loads the driver's shared library and calls it as a C library.

    ctypes_load.py LIBRARY
"""
import ctypes
import sys


def main():
    library = ctypes.CDLL(sys.argv[1])
    error_message = library.ZELKScanner_error_message
    error_message.argtypes = [ctypes.c_uint32, ctypes.c_int32, ctypes.c_char_p]
    error_message.restype = ctypes.c_int32
    text = ctypes.create_string_buffer(256)
    status = error_message(0, ctypes.c_int32(0xBFFA0066 - (1 << 32)).value, text)
    expected = b"The repeated capability selector is badly-formed."
    if status != 0 or text.value != expected:
        sys.exit("error_message gave %d %r" % (status, text.value))

    get_error = library.ZELKScanner_GetError
    get_error.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32), ctypes.c_int32,
                          ctypes.c_char_p]
    get_error.restype = ctypes.c_int32
    reset = library.ZELKScanner_reset
    reset.argtypes = [ctypes.c_uint32]
    reset.restype = ctypes.c_int32
    if reset(0) != 0xBFFA1190 - (1 << 32):
        sys.exit("reset on session 0 did not fail with the invalid session handle")
    code = ctypes.c_int32(0)
    if get_error(0, ctypes.byref(code), 256, text) != 0 or text.value != b"Invalid session handle.":
        sys.exit("GetError gave %r" % text.value)
    print("loaded and called")


if __name__ == "__main__":
    main()
