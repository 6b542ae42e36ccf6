#!/usr/bin/env python3
"""Builds the Windows installer from scripts/ostrilan.wxs with wixl, the same bytes on every run.

usage: release_msi.py OUT.msi STAGE_DIR VERSION WEB_HOST

wixl keeps only ASCII in the database (it never sets the database's code page), so the Chinese
texts of the source go in as ASCII tokens and come back in code page 936 afterwards, table by
table, once the database says 936. Every time stored is SOURCE_DATE_EPOCH and every code is
derived from the version and the staged files, so two runs from one commit give the same bytes.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ostrilan.wxs")
NAMESPACE = uuid.UUID("8E3D5A21-4F6B-4C97-A0D2-6B1F9E7C3A54")
CODEPAGE = 936
# Attributes that name files on this machine, and the package's summary, which holds any text.
PATH_ATTRIBUTES = {"Source", "SourceFile"}
SUMMARY_ELEMENT = "Package"


def guid(text):
    return "{%s}" % str(uuid.uuid5(NAMESPACE, text)).upper()


class Tokens:
    """Non-ASCII runs of the source, each replaced by a token wixl keeps as it is."""

    def __init__(self):
        self.texts = []

    def token(self, index):
        return "QQ%03dQQ" % index

    def hide(self, source):
        def attribute(match):
            name, value = match.group(1), match.group(2)
            if name in PATH_ATTRIBUTES:
                return match.group(0)
            return '%s="%s"' % (name, re.sub(r"[^\x00-\x7f]+", self._add, value))

        def element(match):
            if match.group(1) == SUMMARY_ELEMENT:
                return match.group(0)
            return re.sub(r'(\w+)="([^"]*)"', attribute, match.group(0))
        return re.sub(r"<(\w+)[^>]*>", element, source)

    def _add(self, match):
        self.texts.append(match.group(0))
        return self.token(len(self.texts) - 1)

    def show(self, text):
        return re.sub(r"QQ(\d{3})QQ", lambda m: self.texts[int(m.group(1))], text)


class Tools:
    """The msitools commands, each run with every clock it reads saying the release's time."""

    def __init__(self, epoch):
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(epoch))
        self.env = dict(os.environ, TZ="UTC")
        self.prefix = ["faketime", "-f", stamp]

    def run(self, *command):
        subprocess.run(self.prefix + list(command), check=True, env=self.env, stdout=subprocess.DEVNULL)

    def output(self, *command):
        return subprocess.run(list(command), check=True, env=self.env, capture_output=True).stdout


def stage_copy(stage, work, epoch):
    """The staged files with the release's time, for the cabinet's dates."""
    files = os.path.join(work, "files")
    shutil.copytree(stage, files)
    for name in os.listdir(files):
        os.utime(os.path.join(files, name), (epoch, epoch))
    return files


def content_digest(files):
    digest = hashlib.sha256()
    for name in sorted(os.listdir(files)):
        digest.update(name.encode("utf-8") + b"\0")
        with open(os.path.join(files, name), "rb") as f:
            digest.update(f.read())
    return digest.hexdigest()


def restore_texts(tools, msi, tokens, work):
    """Sets the database's code page, then puts the Chinese texts back into every table holding a token."""
    codepage = os.path.join(work, "_ForceCodepage.idt")
    with open(codepage, "wb") as f:
        f.write(b"\r\n\r\n%d\t_ForceCodepage\r\n" % CODEPAGE)
    tools.run("msibuild", msi, "-i", codepage)
    for table in tools.output("msiinfo", "tables", msi).decode("ascii").split():
        if table.startswith("_"):
            continue
        text = tools.output("msiinfo", "export", msi, table).decode("utf-8")
        if tokens.show(text) == text:
            continue
        idt = os.path.join(work, table + ".idt")
        with open(idt, "wb") as f:
            f.write(tokens.show(text).encode("utf-8"))
        tools.run("msibuild", msi, "-i", idt)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[2])
    out, stage, version, web_host = sys.argv[1:]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    tools = Tools(epoch)
    with tempfile.TemporaryDirectory() as work:
        files = stage_copy(stage, work, epoch)
        tokens = Tokens()
        with open(SOURCE, encoding="utf-8") as f:
            source = tokens.hide(f.read())
        wxs = os.path.join(work, "ostrilan.wxs")
        with open(wxs, "w", encoding="utf-8") as f:
            f.write(source)
        msi = os.path.join(work, "out.msi")
        package_code = guid("package %s %s" % (version, content_digest(files)))
        tools.run("wixl", "-a", "x86", "-o", msi,
            "-D", "Version=" + version, "-D", "Stage=files", "-D", "WebHost=" + web_host,
                  "-D", "ProductCode=" + guid("product " + version), "-D", "PackageCode=" + package_code, wxs)
        restore_texts(tools, msi, tokens, work)
        # wixl draws the package code at random: the derived one replaces it.
        tools.run("msibuild", msi, "-s", "大文件加密 " + version, "Ostrilan", "Intel;2052", package_code)
        shutil.copyfile(msi, out)


if __name__ == "__main__":
    main()
