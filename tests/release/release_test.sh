#!/usr/bin/env bash
# Makes a release from two clean clones of HEAD and checks what a user gets:
# the zip, the version resources, the Debian package (installed, used, removed), the Windows
# installer (installed, used, removed under Wine), the guide in a browser, and that both clones
# give the same bytes, the second made under a umask that lets no one else read.
# The clones carry a version of their own, so a version written anywhere by hand shows up.
# Needs root or sudo (it installs the package).
set -euo pipefail
# The lists below are compared in byte order, whatever locale the caller runs in (the Wine stage sets zh_CN).
export LC_ALL=C.UTF-8
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/tests/release
jobs=${OSTRILAN_JOBS:-$(nproc)}
version=3.14.159
shots=$root/build/screenshots
mkdir -p "$shots"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
fail() { echo "release test: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' ostrilan 2>/dev/null | grep -q 'install ok installed'; then
  fail "a package ostrilan is installed already; remove it first"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every run of the tool gets a home, state and data folder of its own: never the caller's.
mkdir -p "$work/own/home" "$work/own/state" "$work/own/data"
own_folders() {
  HOME=$work/own/home XDG_STATE_HOME=$work/own/state XDG_DATA_HOME=$work/own/data \
    OSTRILAN_LOCAL_APPDATA="Z:${work//\//\\}\\own\\data" "$@"
}

echo "== release test: two clean clones at version $version"
git clone -q --no-checkout "$root" "$work/a"
git -C "$work/a" checkout -q -b release-test "$(git -C "$root" rev-parse HEAD)"
sed -i "s/^project(Ostrilan VERSION [0-9.]*/project(Ostrilan VERSION $version/" "$work/a/CMakeLists.txt"
grep -q "^project(Ostrilan VERSION $version " "$work/a/CMakeLists.txt" || fail "could not set the version"
# Dated like HEAD, so both clones hold the same commit and man-db sees a page of a new time for a new HEAD.
stamp=@$(git -C "$root" log -1 --format=%ct)
GIT_AUTHOR_DATE=$stamp GIT_COMMITTER_DATE=$stamp \
  git -C "$work/a" -c user.name=release-test -c user.email=release-test@localhost commit -q -am "version $version"
(umask 077 && git clone -q -b release-test "$work/a" "$work/other-path/b")

# The umask of whoever makes a release must not reach its files.
for clone_umask in "$work/a 022" "$work/other-path/b 077"; do
  clone=${clone_umask% *}
  (umask "${clone_umask#* }" && cd "$clone" && OSTRILAN_JOBS=$jobs bash scripts/release.sh >"$clone.log" 2>&1) ||
    { tail -30 "$clone.log"; fail "release.sh failed in $clone"; }
done
dist=$work/a/dist
zip=$dist/Ostrilan-$version-win32.zip
deb=$dist/ostrilan_${version}_amd64.deb
msi=$dist/Ostrilan-$version-win32.msi

echo "== release test: same bytes from both clones"
cmp "$dist/SHA256SUMS" "$work/other-path/b/dist/SHA256SUMS" || {
  cat "$dist/SHA256SUMS" "$work/other-path/b/dist/SHA256SUMS"; fail "the two runs differ"; }
cmp "$dist/help/Ostrilan.html" "$work/other-path/b/dist/help/Ostrilan.html" || fail "the help pages differ"
(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"
[ "$(awk '{print $2}' "$dist/SHA256SUMS" | sort | tr '\n' ' ')" = "Ostrilan-$version-win32.msi Ostrilan-$version-win32.zip ostrilan_${version}_amd64.deb " ] ||
  fail "SHA256SUMS lists: $(cat "$dist/SHA256SUMS")"

echo "== release test: the zip"
expected="LICENSE-libgcrypt.txt LICENSE-libgpg-error.txt Ostrilan.exe libgcrypt-20.dll libgpg-error-0.dll ostrilan-cli.exe 使用说明.html"
[ -f "$work/a/LICENSE" ] && expected="LICENSE $expected"
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listed" = "$(tr ' ' '\n' <<<"$expected" | sort | tr '\n' ' ')" ] || fail "zip holds: $listed"
unzip -tq "$zip" >/dev/null || fail "the zip does not test clean"
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zip")
# A Chinese Windows reads the name in the header in code page 936.
python3 - "$zip" <<'PY' || fail "the guide's name in the zip header is not code page 936"
import sys, zipfile
names = [i.orig_filename.encode("cp437").decode("cp936") for i in zipfile.ZipFile(sys.argv[1]).infolist() if i.flag_bits & 0x800 == 0]
sys.exit(0 if "使用说明.html" in names else 1)
PY
cmp "$work/unzipped/使用说明.html" "$dist/help/Ostrilan.html" || fail "the zip's guide is not the help page"

echo "== release test: version resources"
for exe in Ostrilan.exe ostrilan-cli.exe; do
  info=$(python3 "$here/pe_version.py" "$work/unzipped/$exe")
  for want in "FILEVERSION $version.0" "PRODUCTVERSION $version.0" "FileVersion=$version.0" \
              "ProductVersion=$version.0" "OriginalFilename=$exe" "CompanyName=Ostrilan" \
              "LegalCopyright=版权所有 (C) 2026 Ostrilan"; do
    grep -qxF "$want" <<<"$info" || { echo "$info"; fail "$exe: no '$want'"; }
  done
  python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(); pe = struct.unpack_from("<I", d, 0x3C)[0]
sys.exit(0 if struct.unpack_from("<I", d, pe + 8)[0] == 0 else 1)' "$work/unzipped/$exe" || fail "$exe has a link time in its header"
  if strings -a "$work/unzipped/$exe" | grep -qF "$work"; then fail "$exe holds the build path"; fi
done
shown=$(own_folders bash "$root/scripts/wine-run.sh" "$work/unzipped/ostrilan-cli.exe" --version </dev/null 2>/dev/null | tr -d '\r')
[ "$shown" = "ostrilan $version" ] || fail "ostrilan-cli.exe --version under Wine: $shown"
file "$work/unzipped/Ostrilan.exe" | grep -q 'PE32 executable (GUI) Intel 80386' || fail "Ostrilan.exe is not a 32-bit GUI program"
file "$work/unzipped/ostrilan-cli.exe" | grep -q 'PE32 executable (console) Intel 80386' || fail "ostrilan-cli.exe is not a 32-bit console program"

echo "== release test: the package"
info=$(dpkg-deb --info "$deb")
for want in "Package: ostrilan" "Version: $version" "Architecture: amd64"; do
  grep -qF " $want" <<<"$info" || { echo "$info"; fail "control has no '$want'"; }
done
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6 zlib1g libacl1 libattr1 libgcrypt20; do
  grep -qF ", $lib (>= " <<<", $depends" || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
expected_contents=$(sort <<EOT
-rwxr-xr-x root/root ./usr/bin/ostrilan
-rw-r--r-- root/root ./usr/share/bash-completion/completions/ostrilan
-rw-r--r-- root/root ./usr/share/doc/ostrilan/copyright
-rw-r--r-- root/root ./usr/share/man/man1/ostrilan.1.gz
EOT
)
[ "$contents" = "$expected_contents" ] || { echo "$contents"; fail "the package's files differ"; }
folders=$(dpkg-deb --contents "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $2, $6}')
[ -z "$folders" ] || { echo "$folders"; fail "folders of the package that are not drwxr-xr-x"; }
dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/share/man/man1/ostrilan.1.gz >"$work/page.gz"
python3 - "$work/page.gz" <<'PY' || fail "the manual page is not gzip -n (name or time in its header)"
import struct, sys
head = open(sys.argv[1], "rb").read(10)
flags, mtime = head[3], struct.unpack("<I", head[4:8])[0]
sys.exit(0 if head[:2] == b"\x1f\x8b" and not flags & 0x08 and mtime == 0 else 1)
PY

echo "== release test: install, use, remove"
DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install failed"; }
installed() {
  [ "$(own_folders /usr/bin/ostrilan --version)" = "ostrilan $version" ] || fail "ostrilan --version: $(own_folders /usr/bin/ostrilan --version)"
  # man finds the package's page; it is shown from that file, not from a formatted copy that
  # man-db may keep from an earlier install of another version.
  found=$(man -w ostrilan 2>&1) || fail "man -w ostrilan: $found"
  [ "$found" = /usr/share/man/man1/ostrilan.1.gz ] || fail "man ostrilan finds $found"
  page=$(man -P cat -l "$found" 2>&1) || fail "man ostrilan: $page"
  grep -q 'encrypt and decrypt files in place' <<<"$page" || fail "man ostrilan shows: $page"
  grep -q "ostrilan encrypt" <<<"$page" || fail "the manual page has no synopsis"
  grep -q "Ostrilan $version" <<<"$page" || fail "the manual page does not name version $version"
  words=$(bash -c 'source /usr/share/bash-completion/completions/ostrilan
    COMP_WORDS=(ostrilan ""); COMP_CWORD=1; _ostrilan; echo "${COMPREPLY[*]}"
    COMP_WORDS=(ostrilan encrypt --); COMP_CWORD=2; _ostrilan; echo "${COMPREPLY[*]}"
    COMP_WORDS=(ostrilan help ""); COMP_CWORD=2; _ostrilan; echo "${COMPREPLY[*]}"')
  [ "$words" = $'encrypt decrypt tag help --help --version\n--strong --password-stdin --log --help --\nencrypt decrypt tag help' ] ||
    fail "completion gave: $words"
  # The installed tool round-trips a file with the shared libraries the package depends on.
  mkdir "$work/files" && head -c 300000 /dev/urandom >"$work/files/f" && cp "$work/files/f" "$work/plain"
  printf 'pw\n' | own_folders /usr/bin/ostrilan encrypt --password-stdin "$work/files" >/dev/null
  ! cmp -s "$work/files/f" "$work/plain" || fail "the installed tool did not encrypt"
  printf 'pw\n' | own_folders /usr/bin/ostrilan decrypt --password-stdin "$work/files" >/dev/null
  cmp "$work/files/f" "$work/plain" || fail "the installed tool did not decrypt to the same bytes"
}
status=0
(installed) || status=$?
DEBIAN_FRONTEND=noninteractive as_root apt-get remove --purge -y -qq ostrilan >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove failed"; }
[ "$status" -eq 0 ] || fail "the installed package did not work"
! dpkg-query -W -f='${Status}' ostrilan 2>/dev/null | grep -q installed || fail "the package is still known to dpkg"
for f in /usr/bin/ostrilan /usr/share/man/man1/ostrilan.1.gz /usr/share/bash-completion/completions/ostrilan /usr/share/doc/ostrilan; do
  [ ! -e "$f" ] || fail "$f is left after removal"
done

echo "== release test: the installer"
bash "$here/msi_test.sh" "$msi" "$root/build/win32/tests/gui/installed_program_tests.exe" "$work" "$shots" ||
  fail "the installer failed under Wine"

echo "== release test: the guide"
own_folders "$work/a/build/release-native/cli/ostrilan" --help >"$work/help.txt"
python3 "$here/check_docs.py" "$work/a" "$dist/help/Ostrilan.html" "$work/help.txt" || fail "the guide or the manual page is out of step"
bash "$here/guide_in_browser.sh" "$dist/help/Ostrilan.html" "$shots" || fail "the guide failed in the browser"
echo "release test: all good ($(head -c 16 "$dist/SHA256SUMS")... for both clones)"
