#!/usr/bin/env python3
"""Writes the seed corpora and dictionaries of the fuzz targets (corpus/<target>/, dict/).

The seeds are the unit tests' own examples, laid out in each target's input format (see the
comment at the top of each *_fuzz.cpp and FuzzInput). Run it again after changing a format;
the output is the same on every run.
"""

import io
import os
import shutil
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
HAN = "한".encode()  # three bytes
FFFD = b"\xef\xbf\xbd"


def write_corpus(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    # Keep the regression inputs that fuzzing found (named "finding-*"); rewrite the rest.
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            if not name.startswith("finding-"):
                os.remove(os.path.join(folder, name))
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def dict_entry(value):
    out = "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\' else "\\x%02X" % b for b in value)
    return '"%s"' % out


def write_dict(target, words):
    os.makedirs(os.path.join(HERE, "dict"), exist_ok=True)
    with open(os.path.join(HERE, "dict", target + ".dict"), "w") as f:
        f.write("# Tokens of the %s target's inputs, written by make_seeds.py.\n" % target)
        for w in words:
            f.write(dict_entry(w) + "\n")


# --- packet: byte 0 even: fields (kind, then ops: op, name, value); odd: raw received text ---
def packet_fields(kind, ops):
    out = bytes([(kind + 128) & 0xFF])
    for op, name, value in ops:
        out += bytes([op])
        known = ["GBN", "SEQ", "MSG", "CP", "P-WW", "P-HH", "WW", "HH", "URL", "ID", "A", "AB"]
        out += bytes([known.index(name)]) if name in known else bytes([15]) + name + b"\x01"
        if op in (0, 1):
            out += value + b"\x02"
        elif op == 2:
            out += bytes([value])
    return b"\x00" + out


packet_raw = {
    "login": b"<PKT><GBN>1</GBN><P-ID>0</P-ID><P-CP>5</P-CP><P-REF>0</P-REF><P-VER>2.0</P-VER></PKT>",
    "close-before-open": b"<PKT></PKT>x</PKT>",
    "prefix-name": b"<PKT><GBN>1</GBN><P-ID>7</P-ID></PKT>",
    "lower-case": b"<PKT><gbn>3</gbn></PKT>",
    "twice": b"<PKT><A>1</A><A>2</A><A>1</A></PKT>",
    "html-value": "<PKT><GBN>3</GBN><MSG><img src=x.gif>한글</MSG></PKT>".encode(),
    "open-only": b"<PKT><SEQ>open only</PKT>",
    "empty-value": b"<PKT><SEQ></SEQ></PKT>",
    "version": b"<PKT><GBN>2</GBN><SEQ>77\r\nALARM=0\r\n[Injected]\r\nKEY=1</SEQ></PKT>",
    "huge-size": b"<PKT><GBN>3</GBN><P-WW>-2147483649</P-WW><P-HH>99999999999</P-HH></PKT>",
    "signs": b"<PKT><GBN> +12x</GBN><SEQ>\t-0</SEQ><P-WW>--1</P-WW></PKT>",
    "invalid-utf8": b"<PKT><MSG>\xff\xc3(\xed\xa0\x80\xf4\x90\x80\x80</MSG></PKT>",
    "truncated-han": b"<PKT><MSG>" + HAN[:2] + b"</MSG></PKT>",
    "no-end": b"<PKT><GBN>100</GBN>",
    "empty": b"",
}
packet_seeds = {"raw-" + k: b"\x01" + v for k, v in packet_raw.items()}
packet_seeds.update({
    "fields-add": packet_fields(3, [(0, "SEQ", b"12"), (0, "MSG", "한글".encode()), (0, "A", b"1"), (0, "AB", b"2")]),
    "fields-set": packet_fields(2, [(0, "A", b"1"), (0, "A", b"2"), (0, "A", b"1"), (1, "A", b"9"), (3, "A", b"")]),
    "fields-remove": packet_fields(7, [(0, b"Z", b""), (0, "ID", b"1"), (0, b"Z", b""), (3, b"Z", b"")]),
    "fields-int": packet_fields(100, [(2, "P-WW", 0), (2, "GBN", 255), (0, "HH", b"-2147483648")]),
    "fields-odd-names": packet_fields(-5, [(0, b"P-ID", b"7"), (0, b"", b"x"), (0, b"/PKT", b"y"), (3, b"PKT", b"")]),
})

# --- receive_queue: byte 0 even: model ops on a small ring; odd: frames cut into receives ---
def queue_ops(capacity, ops):
    out = b"\x00" + bytes([capacity - 3])
    for op in ops:
        if isinstance(op, bytes):
            out += b"\x00" + bytes([len(op)]) + op
        else:
            out += bytes([{"pop": 3, "drop": 6, "clear": 7}[op]])
    return out


def frames(texts, cuts=b""):
    return b"\x01" + bytes([len(texts)]) + b"".join(t + b"\x01" for t in texts[:-1]) + (texts[-1] + b"\x01" if texts else b"") + cuts


T = b"\r\n\x00"
queue_seeds = {
    "ring-wrap": queue_ops(16, [b"<PKT>a</PKT>" + T, "pop", b"0123456789" + T, "pop", b"xy" + T, "pop"]),
    "overflow-drops-all": queue_ops(8, [b"ab" + T, b"cdef" + T, "pop", "pop"]),
    "longer-than-capacity": queue_ops(7, [b"0123456789" + T, "pop"]),
    "split-terminator": queue_ops(12, [b"abc\r", "pop", b"\n", "pop", b"\x00def", "pop", "pop"]),
    "cr-lf-alone": queue_ops(20, [b"a\r\nb\x00c" + T, "pop"]),
    "drop-incomplete": queue_ops(30, [b"one" + T + b"two" + T + b"part", "drop", "pop", "pop", "pop"]),
    "drop-none-complete": queue_ops(10, [b"partial", "drop", "pop"]),
    "clear": queue_ops(10, [b"x" + T, "clear", "pop"]),
    "empty-packet": queue_ops(3, [T, "pop", T, "pop"]),
    "frames-one": frames([b"<PKT><GBN>3</GBN></PKT>"]),
    "frames-two-one-receive": frames([b"<PKT><GBN>3</GBN></PKT>", b"<PKT><GBN>100</GBN></PKT>"], b"\xff\xff"),
    "frames-byte-by-byte": frames([b"<PKT><T>" + HAN + b"</T></PKT>", b"x"], b"\x00" * 40),
    "frames-line-breaks": frames([b"a\r\n", b"\r\n\r", b"\x00\n", b""], b"\x02\x01\x00\x05\x02"),
    "frames-empty": frames([]),
}

# --- update_items: byte 0 even: keyword index, FILE name; odd: instruction text ---
items_text = {
    "one": b"<PKT><TYPE>FILE</TYPE><DIR>APPPATH</DIR><FILE>Skin\\Blue.so</FILE><URL>http://h/a.zip</URL></PKT>",
    "two": b"<PKT>a</PKT><PKT>b</PKT>",
    "unclosed-last": b"<PKT>a</PKT><PKT><TYPE>EXEC</TYPE>",
    "never-closed": b"<PKT>never closed",
    "nested": b"<PKT>outer<PKT>inner</PKT>",
    "text-around": b"junk<PKT><A>1</A></PKT>more</PKT>",
    "climb": b"<PKT><DIR>TEMP</DIR><FILE>..\\..\\etc\\passwd</FILE></PKT><PKT><DIR>SYSTEM</DIR><FILE>/abs</FILE></PKT>",
    "nul": b"<PKT><DIR>DESKTOP</DIR><FILE>a\x00/../../b</FILE></PKT>",
    "unknown-dir": b"<PKT><DIR>temp</DIR><FILE>x</FILE></PKT>",
}
items_seeds = {"text-" + k: b"\x01" + v for k, v in items_text.items()}
for i, name in enumerate([b"Tacklet.so", b"Skin\\Blue.so", b"..", b"a\\..\\..\\b", b"\\\\server\\share", b"/etc/passwd",
                          b"a/./b", b"....", b"a..b", b"", b"C:\\Windows\\x", b"dir/", b"a\x00b", b".\\.\\x"]):
    items_seeds["file-%02d" % i] = b"\x00" + bytes([i % 5]) + name

# --- profile: section, key, other key, value, existing file (separated by 01) ---
def profile(section, key, other, value, existing):
    return b"\x01".join([section, key, other, value, existing])


ORVANE = b"[Orvane]\r\nIP=10.0.0.1\r\nPORT = 3100\r\nid=12abc\r\n\r\n[Other]\r\nREF=5\r\n[Orvane]\r\nREF=7\r\n"
profile_seeds = {
    "new-file": profile(b"Orvane", b"IP", b"PORT", b"127.0.0.1", b""),
    "replace": profile(b"Orvane", b"PORT", b"IP", b"3000", ORVANE),
    "case": profile(b"orvane", b"port", b"ID", b"3001", ORVANE),
    "insert": profile(b"Orvane", b"CP", b"REF", b"5", ORVANE),
    "second-section": profile(b"Other", b"REF", b"ID", b"6", ORVANE),
    "same-text": profile(b"Other", b"REF", b"ID", b"5", ORVANE),
    "new-section": profile(b"Tacklet", b"RES_DLL", b"IP", b"Skin.so", ORVANE),
    "injection-crlf": profile(b"Orvane", b"SEQ", b"ALARM", b"77\r\nALARM=0\r\n[Injected]\r\nKEY=1", ORVANE),
    "injection-lf": profile(b"Orvane", b"CP", b"IP", b"7\nIP=203.0.113.9", b"[Orvane]\nIP=1\n"),
    "injection-cr": profile(b"Tacklet", b"RES_DLL", b"IP", b"\r[Injected]", b"[Tacklet]\nRES_DLL=a\n"),
    "nul": profile(b"Orvane", b"ID", b"IP", b"1\x002", ORVANE),
    "quotes": profile(b"S", b"K", b"L", b"\"quoted\"", b"[S]\nL='x'\nK=old\n"),
    "blanks": profile(b" S ", b" K ", b"L", b"  v  ", b" [ S ] \n  K  =  old  \n"),
    "no-final-newline": profile(b"S", b"NEW", b"K", b"v", b"[S]\nK=1\r"),
    "comments": profile(b"S", b"K", b"X", b"v", b";K=c\n[S]\n;K=comment\nK\nX=1\n=empty\n"),
    "korean": profile("설정".encode(), "키".encode(), b"K", "값".encode(), "[설정]\n키=옛\n".encode()),
    "invalid-utf8": profile(b"S", b"K", b"L", b"\xff\xfe", b"[S]\nL=\xc3\n"),
    "digits": profile(b"S", b"N", b"M", b"0042", b"[S]\nM=99999999999\n"),
}

# --- command_line: byte 0 even: arguments separated by 01; odd: a line ---
lines = [b"", b"/sys/regsvr32 -s /a/b.so", b"\"/my dir/app\" one  \"two three\"",
         b"app a\\\\b \\\"q\\\" \"x\"\"y\"", b"app \"a\\\\\" b", b"  app\t  ", b"/opt/setup.exe/u",
         b"\"\" /S", b"\"unterminated arg", b"app \"\"\"\"\"", b"a\"b c\\\\\\\"d", b"\"prog\"arg"]
command_seeds = {"line-%02d" % i: b"\x01" + l for i, l in enumerate(lines)}
for i, args in enumerate([[b"/opt/app", b"-s", b"x"], [b"/my dir/app", b"two three", b""],
                          [b"app", b"a\\", b"\"q\"", b"\\\\\"", b"tab\there"], [b""], [b"a\"b", b"c"]]):
    command_seeds["args-%02d" % i] = b"\x00" + b"\x01".join(args)

# --- unzip: the archive itself ---
DOS = (2020, 1, 2, 3, 4, 6)


def zip_bytes(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for e in entries:
            name, data = e[0], e[1]
            opts = e[2] if len(e) > 2 else {}
            info = zipfile.ZipInfo(name, DOS)
            info.compress_type = zipfile.ZIP_STORED if opts.get("stored") else zipfile.ZIP_DEFLATED
            info.external_attr = opts.get("attr", 0x20)
            info.create_system = opts.get("system", 0)
            info.extra = opts.get("extra", b"")
            z.writestr(info, data)
    return buf.getvalue()


def pattern(size):
    x = 7
    out = bytearray()
    for _ in range(size):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) % 16)
    return bytes(out)


good = zip_bytes([("a.dll", pattern(5000))])
unzip_seeds = {
    "deflated": good,
    "stored": zip_bytes([("x.dll", b"stored data", {"stored": True})]),
    "empty-entry": zip_bytes([("x.dll", b"")]),
    "two-files": zip_bytes([("first.dll", b"first"), ("second.dll", b"second", {"stored": True})]),
    "climbing-names": zip_bytes([("../../escape.dll", b"x"), ("/abs/path.dll", b"y"), ("..\\..\\win.dll", b"z")]),
    "directory": zip_bytes([("folder/", b"", {"attr": 0x10})]),
    "directory-then-file": zip_bytes([("folder/", b"", {"attr": 0x10}), ("folder/x.dll", b"x")]),
    "read-only": zip_bytes([("x.dll", b"data", {"attr": 0x21})]),
    "unix-executable": zip_bytes([("tool", b"#!/bin/sh\n", {"attr": (0o100755 << 16) | 0x20, "system": 3})]),
    "timestamp": zip_bytes([("x.dll", b"t", {"extra": b"UT\x09\x00\x03" + struct.pack("<ii", 1000000000, 1100000000)})]),
    "timestamp-short": zip_bytes([("x.dll", b"t", {"extra": b"UT\x09\x00\x01\x00"})]),
    "beyond-limit": zip_bytes([("big.dll", b"a" * (64 * 1024 + 1))]),
    "far-beyond-then-small": zip_bytes([("big.dll", b"z" * (1 << 20)), ("small.dll", b"small")]),
    "at-limit": zip_bytes([("x.dll", b"a" * (64 * 1024))]),
    "truncated": good[:-30],
    "not-a-zip": b"PK\x03\x04 not really",
    "empty": b"",
}
# A corrupt copy: the compressed bytes flipped in the middle, headers intact.
corrupt = bytearray(good)
for i in range(60, 90):
    corrupt[i] ^= 0x5A
unzip_seeds["corrupt-data"] = bytes(corrupt)

# --- packet_cutter: mode, bound, cut lengths, stream ---
def cutter(stream, cuts=(), bound=120):
    out = bytes([bound - 8, len(cuts)]) + bytes(c - 1 for c in cuts)
    return out + stream


MAX_PACKET = 1 << 20


def cutter_real(head, tail, packet_length_delta, cuts=(), fill=b"x"):
    """A run of `fill` between head and tail that makes "<PKT>" + run + "</PKT>" the bound plus
    `packet_length_delta` bytes long."""
    run = MAX_PACKET - len(b"<PKT></PKT>") + packet_length_delta
    out = bytes([len(cuts)]) + b"".join(struct.pack(">H", c - 4096) for c in cuts)
    return out + bytes([run - (MAX_PACKET - 128)]) + fill + head + b"\x01" + tail


cutter_seeds = {
    "two-packets": cutter(b"<PKT><GBN>3</GBN></PKT><PKT><GBN>100</GBN></PKT>"),
    "markers-split": cutter(b"<PKT><GBN>3</GBN><p_msg>x</p_msg></PKT>", (15, 21)),
    "between-packets": cutter(b"junk <PKT>a</PKT> more <PKT>b</PKT> tail <PK", (7, 3)),
    "nested": cutter(b"<PKT>a<PKT>b</PKT><PKT>c</PKT>", (4,)),
    "han-split": cutter(b"<PKT>" + HAN + HAN + b"</PKT>", (6, 1, 1, 2)),
    "invalid": cutter(b"<PKT>\xff\xc3(</PKT><PKT>\xed\x95A</PKT>", (7, 1)),
    "carry-then-invalid": cutter(b"<PKT>" + HAN[:2] + b"</PKT>", (7,)),
    "four-byte": cutter(b"<PKT>\xf0\x9f\x98\x80\xf0\x9f</PKT>", (6, 2, 1)),
    "too-long": cutter(b"<PKT>" + b"y" * 40 + b"</PKT><PKT>in</PKT>", (10,), bound=32),
    "too-long-then-small": cutter(b"<PKT>" + b"y" * 40 + b"<PKT>in</PKT><PKT>ok</PKT>", (5, 9), bound=24),
    "exactly-bound": cutter(b"<PKT>" + b"x" * 9 + b"</PKT>", (3,), bound=20),
    "one-over-bound": cutter(b"<PKT>" + b"x" * 10 + b"</PKT>", (3,), bound=20),
    "never-ends": cutter(b"<PKT>" + b"q" * 200, (17,), bound=64),
}

write_corpus("packet", packet_seeds)
write_corpus("receive_queue", queue_seeds)
write_corpus("update_items", items_seeds)
write_corpus("profile", profile_seeds)
write_corpus("command_line", command_seeds)
write_corpus("unzip", unzip_seeds)
write_corpus("packet_cutter", cutter_seeds)
write_corpus("packet_cutter_bound", {
    "exactly": cutter_real(b"<PKT>", b"</PKT><PKT>next</PKT>", 0, (5000, 65000)),
    "one-over": cutter_real(b"<PKT>", b"</PKT><PKT>next</PKT>", 1, (60000,)),
    "no-end": cutter_real(b"a<PKT>" + HAN[:1], HAN[1:] + b"more", 50),
    "han-split": cutter_real(b"<PKT>" + HAN, HAN + b"</PKT>", -6, (4097, 4099), fill=b"\x00"),
})

write_dict("packet", [b"<PKT>", b"</PKT>", b"<GBN>", b"</GBN>", b"<SEQ>", b"</SEQ>", b"<MSG>", b"</MSG>",
                      b"\x01", b"\x02", b"-2147483648", b"2147483647", b"2147483648", FFFD, HAN, b"\xed\xa0\x80"])
write_dict("receive_queue", [T, b"\r\n", b"\x00", b"\x01", b"<PKT>", b"</PKT>"])
write_dict("update_items", [b"<PKT>", b"</PKT>", b"<DIR>", b"</DIR>", b"<FILE>", b"</FILE>", b"APPPATH", b"TEMP",
                            b"WINDOWS", b"DESKTOP", b"SYSTEM", b"..", b"\\", b"/", b"\\..\\", b"/../", b"\x00"])
write_dict("profile", [b"\x01", b"[", b"]", b"=", b";", b"\r\n", b"\n", b"\r", b"\"", b"'", b"\x00", b"[Orvane]",
                       b"IP=", b"\xc3"])
write_dict("command_line", [b"\x01", b"\"", b"\\", b"\\\"", b"\\\\\"", b"\"\"", b" ", b"\t"])
write_dict("unzip", [b"PK\x03\x04", b"PK\x01\x02", b"PK\x05\x06", b"PK\x06\x06", b"PK\x06\x07", b"PK\x07\x08",
                     b"UT", b"\x10\x00\x00\x00", b"\xff\xff\xff\xff", b"../", b"/"])
write_dict("packet_cutter", [b"<PKT>", b"</PKT>", HAN, FFFD, b"\xc3", b"\xe0", b"\xf0\x9f", b"\xed\xa0", b"\x80"])
write_dict("packet_cutter_bound", [b"<PKT>", b"</PKT>", HAN, FFFD, b"\xc3", b"\xf0\x9f", b"\x01"])
