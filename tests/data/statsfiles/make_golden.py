#!/usr/bin/env python3
"""Builds golden.osf and golden.rsf from the record tables, byte by byte with
struct, independently of the program's writers. The survey is the one that
tests/input/Statsfilesfixture.h builds; keep the two in step."""
import struct

# Sources: line 100 + k, point 10 k + 0.5.
sources = [(100.0 + k, 10.0 * k + 0.5) for k in range(4)]

# Transponders in vector order.
transponders = [
    dict(line=5001.0, number=11.0, status=3, current=(1000.5, 2000.25, 30.125),
         preplot=(999.0, 1999.0, 29.0), failures=0, selected=1, set_code=2003,
         semi_major=1.5, ext_rel=2.5, uv=1.125, dof=7, sym_e=12.5, sym_n=-3.25,
         coef_count=3, coefs=[1.5, -0.25, 0.125], semi_minor=0.75, orientation=0.5,
         iterations=4, constrained=0, depth_sd=0.25, obs_count=8, rejected=1, depth_known=1),
    # Saved with status 5, which the file holds as 1.
    dict(line=5001.0, number=12.0, status=1, current=(1100.75, 2100.5, 31.5),
         preplot=(1101.0, 2101.0, 32.0), failures=0x44, selected=0, set_code=1001,
         semi_major=3.0, ext_rel=4.25, uv=0.875, dof=3, sym_e=-1.5, sym_n=6.0,
         coef_count=0, coefs=[], semi_minor=2.0, orientation=-1.25,
         iterations=11, constrained=1, depth_sd=0.5, obs_count=5, rejected=2, depth_known=0),
    dict(line=5002.0, number=7.5, status=0, current=(0.0, 0.0, 0.0),
         preplot=(1200.0, 2200.0, 33.5), failures=0, selected=1, set_code=0,
         semi_major=0.0, ext_rel=0.0, uv=0.0, dof=0, sym_e=0.0, sym_n=0.0,
         coef_count=10, coefs=[0.5 * (k + 1) for k in range(10)], semi_minor=0.0,
         orientation=0.0, iterations=0, constrained=0, depth_sd=0.0, obs_count=0,
         rejected=0, depth_known=0),
]

# Observations: ten data records, then E and N for each transponder.
types = "TTHLBXYZTT" + "ENENEN"
source_index = [0, 1, 2, 3, 0, 1, -1, 2, 3, 7] + [-1] * 6
transponder_index = [0, 0, 1, 1, 2, 2, 0, 1, -1, 2] + [0, 0, 1, 1, 2, 2]


def rsf_record(t):
    r = bytearray(392)
    solved = t["status"] == 3
    pos = t["current"] if solved else t["preplot"]
    struct.pack_into("<d", r, 0, pos[0])
    struct.pack_into("<d", r, 8, pos[1])
    struct.pack_into("<i", r, 16, t["status"])
    struct.pack_into("<H", r, 20, t["failures"])
    struct.pack_into("<B", r, 22, t["selected"])
    struct.pack_into("<i", r, 24, t["set_code"])
    struct.pack_into("<f", r, 28, t["semi_major"])
    struct.pack_into("<f", r, 32, t["ext_rel"])
    struct.pack_into("<f", r, 36, t["uv"])
    struct.pack_into("<i", r, 40, t["dof"])
    struct.pack_into("<f", r, 44, t["sym_e"])
    struct.pack_into("<f", r, 48, t["sym_n"])
    struct.pack_into("<i", r, 52, t["coef_count"])
    for k, c in enumerate(t["coefs"]):
        struct.pack_into("<d", r, 56 + 8 * k, c)
    struct.pack_into("<f", r, 136, t["semi_minor"])
    struct.pack_into("<f", r, 140, t["orientation"])
    struct.pack_into("<i", r, 144, t["iterations"])
    struct.pack_into("<B", r, 148, t["constrained"])
    struct.pack_into("<d", r, 152, pos[2])
    struct.pack_into("<f", r, 160, t["depth_sd"])
    struct.pack_into("<i", r, 164, t["obs_count"])
    struct.pack_into("<i", r, 168, t["rejected"])
    struct.pack_into("<B", r, 172, t["depth_known"])
    return bytes(r)


def osf_record(i):
    r = bytearray(144)
    s = source_index[i]
    if 0 <= s < len(sources):
        struct.pack_into("<dd", r, 0, *sources[s])
    ti = transponder_index[i]
    if ti >= 0:
        t = transponders[ti]
        struct.pack_into("<dd", r, 16, t["line"], t["number"])
        struct.pack_into("<B", r, 77, t["constrained"])
    struct.pack_into("<d", r, 32, 0.5 * (i + 1))       # a-priori SD
    struct.pack_into("<d", r, 40, 100.25 + i)          # adjusted
    struct.pack_into("<d", r, 48, 100.0 + i)           # computed
    struct.pack_into("<d", r, 56, 0.25 - 0.125 * i)    # residual
    struct.pack_into("<d", r, 64, 0.5 * i - 1.0)       # w-test
    struct.pack_into("<i", r, 72, i % 6)               # status
    struct.pack_into("<B", r, 76, 1 if i % 2 == 0 else 0)  # pick plot
    struct.pack_into("<d", r, 80, 2.0 + 0.25 * i)      # MDB
    return bytes(r)


def saved(i):
    if types[i] not in "EN":
        return True
    ti = transponder_index[i]
    return ti >= 0 and transponders[ti]["constrained"] == 1


with open("golden.rsf", "wb") as f:
    for t in transponders:
        f.write(rsf_record(t))
with open("golden.osf", "wb") as f:
    for i in range(len(types)):
        if saved(i):
            f.write(osf_record(i))
