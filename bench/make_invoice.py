"""Writes a sample invoice grown to a given size by repeating its line.

    python3 bench/make_invoice.py SIZE_BYTES OUT_FILE [TEMPLATE_DIR]

The result stays valid against the data schema's structure (line numbers
run on); its totals are not those of the lines, which the schema does not
check."""

import re
import sys


def grow(invoice, size):
    line = re.search(r"( *<line>\n.*?</line>\n)", invoice, re.S).group(1)
    head, tail = invoice.split(line, 1)
    count = max(1, (size - len(head) - len(tail)) // len(line.encode()))
    lines = [re.sub(r"<lineNumber>\d+</lineNumber>", f"<lineNumber>{n}</lineNumber>", line, count=1)
             for n in range(1, count + 1)]
    return head + "".join(lines) + tail


def main():
    size, out = int(sys.argv[1]), sys.argv[2]
    template_dir = sys.argv[3] if len(sys.argv) > 3 else "templates"
    with open(f"{template_dir}/1.xml", encoding="utf-8") as source:
        invoice = source.read()
    with open(out, "w", encoding="utf-8") as target:
        target.write(grow(invoice, size))


if __name__ == "__main__":
    main()
