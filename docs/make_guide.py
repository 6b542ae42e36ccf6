#!/usr/bin/env python3
"""Makes the user guide page from docs/guide.html: the same page for the zip and for the web host."""
import argparse
import re
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--web-host", required=True, help="the maker's web server, as the build's OSTRILAN_WEB_HOST")
    parser.add_argument("source")
    parser.add_argument("output")
    args = parser.parse_args()
    with open(args.source, encoding="utf-8") as f:
        page = f.read().replace("@VERSION@", args.version).replace("@WEB_HOST@", args.web_host)
    left = re.findall(r"@[A-Z_]+@", page)
    if left:
        sys.exit("make_guide: unknown placeholders " + ", ".join(sorted(set(left))))
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
