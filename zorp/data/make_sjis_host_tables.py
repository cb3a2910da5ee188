#!/usr/bin/env python3
"""Generates sjis_host_tables.inc: the five Shift-JIS to IBM Japanese host (DBCS-Host) code
tables that zorp compiles in.

Run once, by hand, on a glibc system; the output is committed and the build never runs this.
    python3 make_sjis_host_tables.py > sjis_host_tables.inc

The conversion comes from glibc's iconv, Shift-JIS as "IBM943" to the host code page "IBM930"
(whose double-byte codes sit between shift-out 0x0E and shift-in 0x0F). Three kinds of entry
differ from iconv's answer, each on purpose:

* 0x8140 (ideographic space) is 0x4140, where iconv gives 0x4040: the KORVELT host side keeps
  0x4040 for the blank double-byte cell and reads 0x4140 as the ideographic space.
* 0xEAA4 is 0x6885, where iconv gives 0x4F68: the KORVELT host side expects that code for this
  late addition to the Shift-JIS set (iconv also gives 0x6885 for 0xE086, which stays).
* 0x81CA (not sign) and 0x81E6 (because) are 0: iconv gives them the same host codes (0x425F,
  0x4478) as the IBM extended characters 0xFA54 and 0xFA5B. The symbols range leaves these two
  host codes to the IBM extended characters; they are the only entries of the symbols range
  whose host code another Shift-JIS code also gives.

Positions that are not characters (trail byte below 0x40, 0x7F or above 0xFC) and codes iconv
cannot convert are 0. The script checks the result against known rows and counts before
printing anything.
"""
import ctypes
import ctypes.util
import sys

RANGES = [
    ("kSjisHostSymbols", 0x8140, 0x84BF),
    ("kSjisHostKanji1", 0x8890, 0x8FFF),
    ("kSjisHostKanji2", 0x9040, 0x9FFF),
    ("kSjisHostKanji3", 0xE040, 0xEAAF),
    ("kSjisHostUserIbm", 0xF040, 0xFC4F),
]
EXPECTED_NONZERO = [522, 1410, 2965, 1980, 2268]
OVERRIDES = {0x8140: 0x4140, 0xEAA4: 0x6885, 0x81CA: 0x0000, 0x81E6: 0x0000}
KNOWN_ROWS = {
    0x8140: 0x4140, 0x8141: 0x4344, 0x8142: 0x4341, 0x8143: 0x426B, 0x824F: 0x42F0,
    0x8260: 0x42C1, 0x8281: 0x4281, 0x829F: 0x4447, 0x8340: 0x4347, 0x839F: 0x4161,
    0x8440: 0x41C0, 0x889F: 0x4867, 0x9040: 0x4EE5, 0xE040: 0x5DB5, 0xEAA4: 0x6885,
    0xFA40: 0x41B1, 0xFC4B: 0x6856,
}


class Iconv:
    def __init__(self, to_code, from_code):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        pp = ctypes.POINTER(ctypes.c_char_p)
        sp = ctypes.POINTER(ctypes.c_size_t)
        self.libc.iconv.argtypes = [ctypes.c_void_p, pp, sp, pp, sp]
        self.cd = self.libc.iconv_open(to_code.encode(), from_code.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit(f"iconv cannot convert {from_code} to {to_code}")

    def convert(self, data):
        lib = self.libc
        lib.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(16)
        in_ptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_char_p(ctypes.addressof(outbuf))
        out_left = ctypes.c_size_t(16)
        failed = ctypes.c_size_t(-1).value
        if lib.iconv(self.cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                     ctypes.byref(out_ptr), ctypes.byref(out_left)) == failed:
            return None
        lib.iconv(self.cd, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left))
        return outbuf.raw[:16 - out_left.value]


def host_code(conv, sjis):
    trail = sjis & 0xFF
    if trail < 0x40 or trail == 0x7F or trail > 0xFC:
        return 0
    if sjis in OVERRIDES:
        return OVERRIDES[sjis]
    out = conv.convert(bytes([sjis >> 8, trail]))
    if out is None or len(out) != 4 or out[0] != 0x0E or out[3] != 0x0F:
        return 0
    return (out[1] << 8) | out[2]


def host_user_code(i):
    return 0x6941 + (i // 190) * 256 + (i % 190)


def sjis_user_code(i):
    code = 0xF040 + (i // 188) * 256 + (i % 188)
    return code + 1 if (code & 0xFF) > 0x7E else code


def main():
    conv = Iconv("IBM930", "IBM943")
    tables = []
    for (name, first, last), expected in zip(RANGES, EXPECTED_NONZERO):
        values = [host_code(conv, c) for c in range(first, last + 1)]
        nonzero = sum(1 for v in values if v)
        if nonzero != expected:
            sys.exit(f"{name}: {nonzero} non-zero entries, expected {expected}")
        tables.append((name, first, values))

    def lookup(sjis):
        for _, first, values in tables:
            if first <= sjis < first + len(values):
                return values[sjis - first]
        return 0

    for sjis, host in KNOWN_ROWS.items():
        if lookup(sjis) != host:
            sys.exit(f"{sjis:04X} gives {lookup(sjis):04X}, expected {host:04X}")
    for i in range(1880):
        if lookup(sjis_user_code(i)) != host_user_code(i):
            sys.exit(f"user-defined index {i} does not follow the numbering rule")

    out = sys.stdout
    out.write("// Generated by make_sjis_host_tables.py from glibc iconv (IBM943 to IBM930).\n")
    out.write("// Do not edit by hand; run the script again instead.\n")
    for name, first, values in tables:
        out.write(f"\n// Shift-JIS 0x{first:04X} to 0x{first + len(values) - 1:04X}\n")
        out.write(f"constexpr std::uint16_t {name}[{len(values)}] = {{\n")
        for row in range(0, len(values), 12):
            chunk = values[row:row + 12]
            out.write("    " + ", ".join(f"0x{v:04X}" for v in chunk) + ",\n")
        out.write("};\n")


if __name__ == "__main__":
    main()
