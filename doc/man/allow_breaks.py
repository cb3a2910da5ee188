#!/usr/bin/env python3
"""Makes a Japanese man page breakable: troff breaks lines only at spaces, and
Japanese text has none. A zero-width break point goes between two wide
characters (not before closing or after opening punctuation), and a text line
that ends in a wide character runs on into the next one without a space.
The NAME section is left alone, since whatis reads it as it stands.

usage: allow_breaks.py SOURCE OUTPUT
"""
import re
import sys

WIDE = "\u3000-\u9fff\uff00-\uffef"
NO_BREAK_BEFORE = "、。，．）」』】・ー"
NO_BREAK_AFTER = "（「『【"
BREAK = re.compile(
    "([%s])(?<![%s])(?=[%s])(?![%s])" % (WIDE, NO_BREAK_AFTER, WIDE, NO_BREAK_BEFORE))


def is_text(line):
    return not line.startswith((".", "'"))


def main(source, output):
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    out = []
    in_name = False
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            in_name = line.split(None, 1)[1:] in (["名前"], ["NAME"])
        if not in_name and is_text(line):
            line = BREAK.sub(r"\1\\:", line)
            following = lines[i + 1] if i + 1 < len(lines) else ""
            if (line and re.match("[%s]" % WIDE, line[-1]) and following
                    and is_text(following) and re.match("[%s]" % WIDE, following[0])):
                line += "\\c"
        out.append(line)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
