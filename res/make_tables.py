#!/usr/bin/env python3
"""Builds the default text tables res/launcher_table*.ini (UTF-16LE with a
byte-order mark, CR LF line ends) from their UTF-8 sources beside this file.

    python3 res/make_tables.py          # writes the .ini files
    python3 res/make_tables.py --check  # fails when an .ini is out of date
"""
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
TABLES = {
    "launcher_table.src.txt": "launcher_table.ini",
    "launcher_table_zh.src.txt": "launcher_table_zh.ini",
}
# Characters that the table reader takes as marks, so no value may hold them.
FORBIDDEN = "=;["


def read_source(path):
    entries = []
    seen = set()
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        key, sep, value = line.partition("=")
        where = f"{path.name}:{number}"
        if not sep or not key or key != key.strip():
            sys.exit(f"{where}: expected Key=Value")
        if key in seen:
            sys.exit(f"{where}: {key} appears twice")
        bad = [c for c in value if c in FORBIDDEN]
        if bad:
            sys.exit(f"{where}: the value of {key} holds {bad[0]!r}")
        if value != value.strip(" \t") or "\t" in value:
            sys.exit(f"{where}: the value of {key} has outer spaces or a tab")
        seen.add(key)
        entries.append((key, value))
    return entries


def render(entries):
    text = "".join(f"{key}={value}\r\n" for key, value in entries)
    return b"\xff\xfe" + text.encode("utf-16-le")


def main():
    check = "--check" in sys.argv[1:]
    sources = {name: read_source(HERE / name) for name in TABLES}
    keys = [set(k for k, _ in entries) for entries in sources.values()]
    if any(k != keys[0] for k in keys):
        sys.exit("the tables do not hold the same keys")
    stale = False
    for source, target in TABLES.items():
        data = render(sources[source])
        path = HERE / target
        if check:
            if not path.exists() or path.read_bytes() != data:
                print(f"{target} is out of date", file=sys.stderr)
                stale = True
        else:
            path.write_bytes(data)
    sys.exit(1 if stale else 0)


if __name__ == "__main__":
    main()
