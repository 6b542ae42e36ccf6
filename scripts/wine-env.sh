# Sourced: the Wine prefix of this build tree, made once, with Chinese fonts and code page 936.
# OSTRILAN_WINE_DPI (96 unless set) is the prefix's screen DPI; each DPI has a prefix of its own.
: "${OSTRILAN_WINE_DPI:=96}"
ostrilan_dpi_mark=$([ "$OSTRILAN_WINE_DPI" = 96 ] || echo "-${OSTRILAN_WINE_DPI}dpi")
: "${OSTRILAN_WINEPREFIX:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wineprefix$ostrilan_dpi_mark}"
export WINEPREFIX="$OSTRILAN_WINEPREFIX"
export FONTCONFIG_FILE="$WINEPREFIX/fontconfig/fonts.conf"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=zh_CN.UTF-8

# The stand-in for 宋体, the dialogs' font. Of the packaged CJK fonts its dialog base units
# come closest to 宋体's 6x12 at 96 DPI (6x13; WenQuanYi Zen Hei gives 6x16, Noto Sans CJK 7x17).
# A Ming face, as 宋体 is, with bitmaps of its own from 11 to 16 pixels.
OSTRILAN_WINE_SONG_FONT="AR PL UMing CN"

# The fonts Wine finds through fontconfig: the system's, with the stand-in drawn from its
# bitmaps up to 128 DPI (dialog text of 16 pixels or less), crisp as 宋体 is on Windows,
# where Wine would blur its outline. A scan rule needs a font cache of its own.
ostrilan_wine_fontconfig() {
  local antialias=false
  [ "$OSTRILAN_WINE_DPI" -le 128 ] || antialias=true
  mkdir -p "$WINEPREFIX/fontconfig"
  cat >"$FONTCONFIG_FILE.new" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <cachedir>$WINEPREFIX/fontconfig/cache</cachedir>
  <match target="scan">
    <test name="family"><string>$OSTRILAN_WINE_SONG_FONT</string></test>
    <edit name="antialias" mode="assign"><bool>$antialias</bool></edit>
  </match>
</fontconfig>
EOF
  mv "$FONTCONFIG_FILE.new" "$FONTCONFIG_FILE"
}

# Makes the prefix when it is missing and applies the settings above when they changed, then starts one persistent wineserver and Wine's
# services with quiet standard handles, so no Wine process holds a caller's pipe open.
ostrilan_wine_prefix() {
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    ostrilan_wine_fontconfig
    local settings="font=$OSTRILAN_WINE_SONG_FONT dpi=$OSTRILAN_WINE_DPI"
    if [ "$(cat "$WINEPREFIX/.ostrilan-ready" 2>/dev/null)" != "$settings" ]; then
      [ -f "$WINEPREFIX/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1 || true
      local reg="HKCU\\Software\\Wine\\Fonts\\Replacements"
      wine reg add "$reg" /v "宋体" /d "$OSTRILAN_WINE_SONG_FONT" /f </dev/null >/dev/null 2>&1
      wine reg add "$reg" /v "SimSun" /d "$OSTRILAN_WINE_SONG_FONT" /f </dev/null >/dev/null 2>&1
      wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$OSTRILAN_WINE_DPI" /f \
        </dev/null >/dev/null 2>&1
      # Wine keeps each font's drawing flags in a cache of its own; new font settings need a new one.
      wine reg delete "HKCU\\Software\\Wine\\Fonts\\Cache" /f </dev/null >/dev/null 2>&1 || true
      wineserver -w
      echo "$settings" >"$WINEPREFIX/.ostrilan-ready"
    fi
    # Wine draws the caption buttons with its Marlett, which it does not find on its own here.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    if [ ! -f "$fonts/marlett.ttf" ] && [ -f /usr/share/wine/fonts/marlett.ttf ]; then
      mkdir -p "$fonts" && cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
    fi
  ) 9>"$WINEPREFIX.lock"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wineboot </dev/null >/dev/null 2>&1 || true
  ostrilan_wine_own_folders
}

# Wine links Desktop, Documents and the other user folders to the home folder, and the
# folder browser opens on 桌面: one OK there would run a batch over the home folder. The
# prefix gets empty folders of its own in their place, each with a file that keeps a later
# prefix update from removing it to put the link back. Fails when a link remains.
ostrilan_wine_own_folders() {
  local users="$WINEPREFIX/drive_c/users"
  [ -d "$users" ] || return 0
  (
    flock 9
    local link
    while IFS= read -r -d '' link; do
      unlink "$link" && mkdir "$link" && : >"$link/.ostrilan-own-folder"
    done < <(find "$users" -mindepth 2 -maxdepth 2 -type l -print0)
  ) 9>"$WINEPREFIX.lock"
  local left
  left=$(find "$users" -mindepth 2 -maxdepth 2 -type l)
  if [ -n "$left" ]; then
    echo "wine-env: the prefix still links user folders elsewhere: $left" >&2
    return 1
  fi
}

ostrilan_wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
