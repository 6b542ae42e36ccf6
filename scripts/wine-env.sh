# Sourced: the Wine prefix of this build tree, made once, with Chinese fonts and code page 936.
# OSTRILAN_WINE_DPI (96 unless set) is the prefix's screen DPI; each DPI has a prefix of its own.
: "${OSTRILAN_WINE_DPI:=96}"
ostrilan_dpi_mark=$([ "$OSTRILAN_WINE_DPI" = 96 ] || echo "-${OSTRILAN_WINE_DPI}dpi")
: "${OSTRILAN_WINEPREFIX:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wineprefix$ostrilan_dpi_mark}"
export WINEPREFIX="$OSTRILAN_WINEPREFIX"
export FONTCONFIG_FILE="$WINEPREFIX/fontconfig/fonts.conf"
export WINEARCH=win32
export WINEDEBUG=-all
# No menu entries or file associations written into a home folder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=zh_CN.UTF-8
# The local application data folder of the programs run here (the prefix's shell folder names
# this variable): the Wine user's own unless a test gives one of its own.
: "${OSTRILAN_LOCAL_APPDATA:=C:\\users\\$(id -un)\\AppData\\Local}"
export OSTRILAN_LOCAL_APPDATA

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

# What the prefix is set to; a prefix marked with other settings is set again.
ostrilan_wine_settings="font=$OSTRILAN_WINE_SONG_FONT dpi=$OSTRILAN_WINE_DPI local-data=env dot-files=shown"

# True when the prefix is made and set as this file sets it.
ostrilan_wine_prefix_ready() {
  [ "$(cat "$WINEPREFIX/.ostrilan-ready" 2>/dev/null)" = "$ostrilan_wine_settings" ] && [ -f "$FONTCONFIG_FILE" ]
}

# Makes the prefix when it is missing and applies the settings above when they changed, then starts one persistent wineserver and Wine's
# services with quiet standard handles, so no Wine process holds a caller's pipe open. Wine's
# own processes get a home in the prefix: nothing they write lands in the caller's.
ostrilan_wine_prefix() (
  export HOME="$WINEPREFIX/home"
  mkdir -p "$HOME"
  (
    flock 9
    ostrilan_wine_fontconfig
    local settings=$ostrilan_wine_settings
    if [ "$(cat "$WINEPREFIX/.ostrilan-ready" 2>/dev/null)" != "$settings" ]; then
      [ -f "$WINEPREFIX/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1 || true
      local reg="HKCU\\Software\\Wine\\Fonts\\Replacements"
      wine reg add "$reg" /v "宋体" /d "$OSTRILAN_WINE_SONG_FONT" /f </dev/null >/dev/null 2>&1
      wine reg add "$reg" /v "SimSun" /d "$OSTRILAN_WINE_SONG_FONT" /f </dev/null >/dev/null 2>&1
      wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$OSTRILAN_WINE_DPI" /f \
        </dev/null >/dev/null 2>&1
      # Each test gets a local application data folder of its own through this variable.
      wine reg add "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders" \
        /v "Local AppData" /t REG_EXPAND_SZ /d "%OSTRILAN_LOCAL_APPDATA%" /f </dev/null >/dev/null 2>&1
      # Wine hides files and folders whose name starts with a dot, Windows does not: the
      # folder browser could not reach a folder under such a name.
      wine reg add "HKCU\\Software\\Wine" /v ShowDotFiles /d Y /f </dev/null >/dev/null 2>&1
      # Wine keeps each font's drawing flags in a cache of its own; new font settings need a new one.
      wine reg delete "HKCU\\Software\\Wine\\Fonts\\Cache" /f </dev/null >/dev/null 2>&1 || true
      # The server writes the registry to disk as it ends. A persistent one (started below on an
      # earlier call) never ends by itself, so it is told to; programs still running lose it.
      wineserver -k </dev/null >/dev/null 2>&1 || true
      wineserver -w
      echo "$settings" >"$WINEPREFIX/.ostrilan-ready"
    fi
    # Wine draws the caption buttons with its Marlett, which it does not find on its own here.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    if [ ! -f "$fonts/marlett.ttf" ] && [ -f /usr/share/wine/fonts/marlett.ttf ]; then
      mkdir -p "$fonts" && cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
    fi
    # Wine reads a drive's device for its label and serial. Z:'s (the root file system) cannot
    # be read, and each program that asks prints a line past WINEDEBUG. A blank image stands
    # in: no label, the same serial, no line.
    if [ ! -f "$WINEPREFIX/z-volume" ]; then
      head -c 65536 /dev/zero >"$WINEPREFIX/z-volume.new" && mv "$WINEPREFIX/z-volume.new" "$WINEPREFIX/z-volume"
    fi
    [ -L "$WINEPREFIX/dosdevices/z::" ] || ln -sfn ../z-volume "$WINEPREFIX/dosdevices/z::"
  ) 9>"$WINEPREFIX.lock"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wineboot </dev/null >/dev/null 2>&1 || true
  ostrilan_wine_own_folders
)

# Wine links Desktop, Documents and the other user folders to the home folder, and the
# folder browser opens on 桌面: one OK there would run a batch over the home folder. The
# prefix gets empty folders of its own in their place, each with a file that keeps a later
# prefix update from removing it to put the link back. Links lie at any depth (Templates is
# under AppData), and an update may put them back: every run repairs. Fails when a link remains.
ostrilan_wine_own_folders() {
  local users="$WINEPREFIX/drive_c/users"
  [ -d "$users" ] || return 0
  (
    flock 9
    local link
    while IFS= read -r -d '' link; do
      unlink "$link" && mkdir "$link" && : >"$link/.ostrilan-own-folder"
    done < <(find "$users" -mindepth 1 -type l -print0)
  ) 9>"$WINEPREFIX.lock"
  local left
  left=$(find "$users" -mindepth 1 -type l)
  if [ -n "$left" ]; then
    echo "wine-env: the prefix still links user folders elsewhere: $left" >&2
    return 1
  fi
}

ostrilan_wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
