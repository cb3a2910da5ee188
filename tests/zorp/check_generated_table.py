#!/usr/bin/env python3
"""Runs the code-table generator and compares its output with the checked-in file.

    check_generated_table.py make_sjis_host_tables.py sjis_host_tables.inc
"""
import difflib
import subprocess
import sys


def main() -> int:
    script, table = sys.argv[1], sys.argv[2]
    generated = subprocess.run([sys.executable, script], check=True, capture_output=True).stdout
    with open(table, "rb") as f:
        checked_in = f.read()
    if generated == checked_in:
        print("the checked-in table is what the script generates")
        return 0
    diff = difflib.unified_diff(
        checked_in.decode("utf-8", "replace").splitlines(),
        generated.decode("utf-8", "replace").splitlines(),
        "checked in", "generated", lineterm="", n=1)
    for i, line in enumerate(diff):
        if i >= 40:
            print("...")
            break
        print(line)
    return 1


if __name__ == "__main__":
    sys.exit(main())
