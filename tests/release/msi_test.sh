#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own: installs it as a user would
# (msiexec /i … /qn), checks the files, the Start-menu shortcut, the right-click entries and the
# entry to remove it, runs the installed program from the right-click entries' own command lines,
# removes the package (msiexec /x) and checks that nothing of it is left.
#   msi_test.sh PACKAGE.msi INSTALLED_PROGRAM_TESTS.exe WORK_FOLDER SCREENSHOT_FOLDER
set -euo pipefail
msi=$1
tests_exe=$2
work=$3
shots=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "msi test: $*" >&2; exit 1; }

export OSTRILAN_WINEPREFIX=$work/msi-prefix
source "$root/scripts/wine-env.sh"
ostrilan_wine_prefix

# Everything the prefix holds: its files, and its registry keys with their values (the
# wineserver writes them out as it ends).
snapshot() {
  ostrilan_wine_stop
  wineserver -w
  (cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort) >"$1.files"
  cat "$WINEPREFIX"/*.reg | grep -v '^#time=' | sed 's/^\(\[.*\]\) [0-9]*$/\1/' >"$1.registry"
}
# A key's values as `reg export` writes them, in UTF-8.
reg_values() {
  local out=$work/key.reg
  rm -f "$out"
  wine reg export "$1" "$(winepath -w "$out")" /y </dev/null >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$out" | tr -d '\r'
}

# A screenshot of the registry editor open at a key.
registry_shot() {
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Applets\Regedit' /v LastKey /d "$1" /f \
    </dev/null >/dev/null 2>&1
  wine explorer /desktop=msi-registry,1280x420 regedit </dev/null >/dev/null 2>&1 &
  local desktop=$! window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^注册表编辑器$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "the registry editor did not come up"
  sleep 1
  xdotool windowsize "$window" 1280 420 2>/dev/null || true
  sleep 0.5
  import -window root -crop 1280x420+0+0 "$2"
  ostrilan_wine_stop
  wait "$desktop" 2>/dev/null || true
}

snapshot "$work/before"
wine msiexec /i "$(winepath -w "$msi")" /qn </dev/null || fail "msiexec /i failed"
snapshot "$work/installed"

echo "== msi test: files"
programs=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs/Ostrilan' -type d)
[ -n "$programs" ] || fail "no Ostrilan folder in the user's programs folder"
listed=$(cd "$programs" && ls | LC_ALL=C sort | tr '\n' ' ')
expected="LICENSE-libgcrypt.txt LICENSE-libgpg-error.txt Ostrilan.exe libgcrypt-20.dll libgpg-error-0.dll ostrilan-cli.exe 使用说明.html "
[ "$listed" = "$expected" ] || fail "the program folder holds: $listed"

echo "== msi test: the Start-menu shortcut"
shortcut=$(find "$WINEPREFIX/drive_c/users" -path '*/Start Menu/Programs/大文件加密.lnk')
[ -n "$shortcut" ] || fail "no Start-menu shortcut 大文件加密"
target=$(python3 "$root/tests/release/lnk_target.py" "$shortcut")
[[ $target == *'\AppData\Local\Programs\Ostrilan\Ostrilan.exe' ]] || fail "the shortcut points at: $target"

echo "== msi test: the right-click entries and the entry to remove the program"
for kind in '*' Directory; do
  for verb in Encrypt:加密:/encrypt Decrypt:解密:/decrypt; do
    IFS=: read -r name text switch <<<"$verb"
    values=$(reg_values "HKCU\\Software\\Classes\\$kind\\shell\\Ostrilan.$name") || fail "no entry $kind Ostrilan.$name"
    grep -qxF "\"MUIVerb\"=\"用大文件加密$text\"" <<<"$values" || fail "$kind $name: $values"
    grep -qF "\\\\AppData\\\\Local\\\\Programs\\\\Ostrilan\\\\Ostrilan.exe\\\" $switch \\\"%1\\\"\"" <<<"$values" ||
      fail "$kind $name command: $values"
  done
done
product=$(msiinfo export "$msi" Property | awk -F'\t' '$1 == "ProductCode" { print $2 }' | tr -d '\r')
uninstall=$(reg_values "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product") ||
  fail "no entry to remove $product"
grep -qxF '"DisplayName"="大文件加密"' <<<"$uninstall" || fail "the entry to remove it says: $uninstall"
# For people to look at: the registry editor open at each entry, and the shortcut's target.
source "$root/scripts/xvfb-env.sh"
registry_shot 'HKEY_CURRENT_USER\Software\Classes\*\shell\Ostrilan.Encrypt\command' "$shots/msi-registry-file-entry.png"
registry_shot 'HKEY_CURRENT_USER\Software\Classes\Directory\shell\Ostrilan.Decrypt' "$shots/msi-registry-folder-entry.png"
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Applets\Regedit' /v LastKey /f </dev/null >/dev/null 2>&1
printf '<meta charset="utf-8"><pre style="font-size:16px">Start-menu shortcut: %s\n  target: %s</pre>' \
  "${shortcut#"$WINEPREFIX/drive_c/"}" "$target" >"$work/shortcut.html"
chromium --headless --no-sandbox --disable-gpu --window-size=900,120 --screenshot="$shots/msi-shortcut-target.png" \
  "file://$work/shortcut.html" >/dev/null 2>&1 || fail "no screenshot of the shortcut's target"

echo "== msi test: the installed program from its right-click entries"
bash "$root/tests/gui/run_in_desktop.sh" "$tests_exe" || fail "the installed program failed from its right-click entries"

echo "== msi test: removal"
wine msiexec /x "$(winepath -w "$msi")" /qn </dev/null || fail "msiexec /x failed"
snapshot "$work/removed"
# What stays is the Windows Installer's own bookkeeping, and the private data folder the
# program made when it ran, which is the user's to remove.
left=$(LC_ALL=C comm -13 "$work/before.files" "$work/removed.files" |
  grep -v -E '^\./windows/Installer(/|$)|/AppData/Roaming/Microsoft/Installer$|/AppData/Local/Ostrilan(/|$)' || true)
[ -z "$left" ] || fail "files left after removal: $left"
# Registry lines the removal left that were not there before, and name the program; the
# program's own choice (strong or not, saved when its password dialog was answered) is the
# user's, as the private data folder is.
added=$(LC_ALL=C comm -13 <(LC_ALL=C sort -u "$work/before.registry") <(LC_ALL=C sort -u "$work/removed.registry") |
  grep -v -x -F -e '[Software\\Ostrilan]' -e '"Strong"=dword:00000000' -e '"Strong"=dword:00000001' || true)
for pattern in 'Ostrilan' '大文件加密' '\\x5927\\x6587\\x4ef6\\x52a0\\x5bc6'; do
  if grep -i -E "$pattern" <<<"$added" | grep -q .; then
    fail "registry entries left after removal: $(grep -i -E "$pattern" <<<"$added" | head -5)"
  fi
done
ostrilan_wine_stop
echo "msi test: all good"
