#!/usr/bin/python3
"""Lists a compound file with python3-olefile in the format of `corvane cfb`.

Every storage and stream below the root, sorted by the UTF-8 bytes of its
path: "storage<TAB>/a/b" or "stream<TAB>/a/b<TAB>size<TAB>sha256".
"""
import hashlib
import sys

import olefile


def main():
    if len(sys.argv) != 2:
        print("usage: olefile_listing.py FILE", file=sys.stderr)
        return 2
    ole = olefile.OleFileIO(sys.argv[1])
    lines = []
    for parts in ole.listdir(streams=True, storages=True):
        path = "/" + "/".join(parts)
        kind = ole.get_type(parts)
        if kind == olefile.STGTY_STORAGE:
            lines.append((path, "storage\t" + path))
        elif kind == olefile.STGTY_STREAM:
            data = ole.openstream(parts).read()
            lines.append((path, "stream\t%s\t%d\t%s" % (path, len(data), hashlib.sha256(data).hexdigest())))
    lines.sort(key=lambda item: item[0].encode("utf-8", "surrogatepass"))
    out = sys.stdout.buffer
    for _, text in lines:
        out.write(text.encode("utf-8", "surrogatepass") + b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
