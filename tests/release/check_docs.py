#!/usr/bin/env python3
"""Checks the user guide and the manual page against the program they describe.

  check_docs.py ROOT GUIDE_HTML HELP_TEXT_FILE

- every verb and option of the tool's --help is in the guide's table and in the manual page;
- every result suffix and message of the jobs is in the guide, exactly as the lists show it;
- every link inside the guide leads to an anchor that exists.
Prints one line per fault and exits 1 when there is any.
"""
import html
import re
import sys


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def help_words(help_text):
    verbs = set(re.findall(r"^\s*ostrilan ([a-z]+)\b", help_text, re.M))
    options = set(re.findall(r"(?<![\w-])(--?[a-zA-Z][a-z-]*)", help_text))
    return verbs, options


def job_texts(root):
    """The literal texts the jobs put on the lists or in message boxes."""
    texts = []
    for header in ("job_texts.h", "strong_texts.h"):
        texts += re.findall(r'^const char (?:SUFFIX|MSG|CLOSING_TEXT|FOLDER_LINE|STATUS_COUNT)\w*\[\] = "(.*)";$',
                            read(root + "/jobs/" + header), re.M)
    steps = read(root + "/jobs/seal_steps.cpp")
    texts += [t.rstrip() for t in re.findall(r'return "([^"]+)";', steps)]
    for source in ("head_crypt.cpp", "seal_steps.cpp", "crypt_jobs.cpp"):
        texts += [t.rstrip(" :") for t in re.findall(r'ShowMessage\("([^"]+)"', read(root + "/jobs/" + source))]
    return texts


def man_entries(man):
    """Words the manual page sets in bold on a request line: every word of .B, and the first,
    third... of .BR and .BI ("-h, --help" names both)."""
    plain = man.replace("\\-", "-")
    entries = set()
    for request, rest in re.findall(r"^\.(B|BR|BI) +(.*)$", plain, re.M):
        words = [w.strip('"') for w in re.findall(r'"[^"]*"|\S+', rest)]
        entries.update(words if request == "B" else words[::2])
    return entries


def main(root, guide_path, help_path):
    guide, help_text = read(guide_path), read(help_path)
    man = read(root + "/docs/ostrilan.1")
    faults = []

    verbs, options = help_words(help_text)
    if not verbs or not options:
        faults.append("no verbs or options found in the --help text")
    guide_codes = set(html.unescape(c) for c in re.findall(r"<code>([^<]+)</code>", guide))
    bold = man_entries(man)
    for word in sorted(verbs | options):
        if not any(c == word or c.startswith(word + " ") for c in guide_codes):
            faults.append("guide: no <code>%s</code>" % word)
        if word not in bold:
            faults.append("manual page: no bold entry for %s" % word)

    texts = job_texts(root)
    if len(texts) < 20:
        faults.append("only %d job texts found: the sources changed shape" % len(texts))
    page_text = html.unescape(re.sub(r"<[^>]+>", "", guide))
    for text in texts:
        if text not in page_text:
            faults.append("guide: no %r" % text)

    ids = set(re.findall(r'\bid="([^"]+)"', guide))
    for target in re.findall(r'href="#([^"]*)"', guide):
        if target not in ids:
            faults.append("guide: link to missing anchor #%s" % target)

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
