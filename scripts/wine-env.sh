# Sourced: the Wine prefix of this build tree, made once, with Chinese fonts and code page 936.
: "${OSTRILAN_WINEPREFIX:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wineprefix}"
export WINEPREFIX="$OSTRILAN_WINEPREFIX"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=zh_CN.UTF-8

ostrilan_wine_prefix() {
  mkdir -p "$WINEPREFIX"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.ostrilan-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    local reg="HKCU\\Software\\Wine\\Fonts\\Replacements"
    wine reg add "$reg" /v "宋体" /d "WenQuanYi Zen Hei Sharp" /f >/dev/null 2>&1
    wine reg add "$reg" /v "SimSun" /d "WenQuanYi Zen Hei Sharp" /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.ostrilan-ready"
  fi
  flock -u 9
  exec 9>&-
  # One wineserver for the whole run, so each test does not pay its start.
  wineserver -p >/dev/null 2>&1 || true
}
