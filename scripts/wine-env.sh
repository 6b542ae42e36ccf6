# Sourced: the Wine prefix of this build tree, made once, with Chinese fonts and code page 936.
: "${OSTRILAN_WINEPREFIX:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wineprefix}"
export WINEPREFIX="$OSTRILAN_WINEPREFIX"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=zh_CN.UTF-8

# Makes the prefix when it is missing, then starts one persistent wineserver and Wine's
# services with quiet standard handles, so no Wine process holds a caller's pipe open.
ostrilan_wine_prefix() {
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ostrilan-ready" ]; then
      wineboot -i </dev/null >/dev/null 2>&1 || true
      local reg="HKCU\\Software\\Wine\\Fonts\\Replacements"
      wine reg add "$reg" /v "宋体" /d "WenQuanYi Zen Hei Sharp" /f </dev/null >/dev/null 2>&1
      wine reg add "$reg" /v "SimSun" /d "WenQuanYi Zen Hei Sharp" /f </dev/null >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.ostrilan-ready"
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
