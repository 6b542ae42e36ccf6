#!/usr/bin/env bash
# Opens the guide in headless Chromium: screenshots for people to look at, and every internal link
# clicked in the page, which must scroll its target to the top of the window.
#   guide_in_browser.sh GUIDE.html SCREENSHOT_DIR
set -euo pipefail
guide=$(realpath "$1")
shots=$2
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

browse() {
  local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
               --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$work/profile")
  [ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
  rm -rf "$work/profile"
  timeout 120 chromium "${flags[@]}" "$@" 2>"$work/chromium.log"
}

browse --window-size=1100,1400 --screenshot="$shots/guide-top.png" "file://$guide"
browse --window-size=1100,9000 --screenshot="$shots/guide-full.png" "file://$guide"

# The same page with a script that clicks each internal link and notes where its target ends up.
cat >"$work/links.js" <<'JS'
var out = [];
document.querySelectorAll('a[href^="#"]').forEach(function (a) {
  var id = decodeURIComponent(a.getAttribute("href").slice(1));
  var target = document.getElementById(id);
  if (!target) { out.push("BAD " + id + " missing"); return; }
  // Where the click must scroll to; start from elsewhere, so a dead link shows.
  var maxScroll = document.documentElement.scrollHeight - window.innerHeight;
  window.scrollTo(0, 0);
  var expected = Math.min(Math.round(target.getBoundingClientRect().top), maxScroll);
  window.scrollTo(0, expected > 10 ? 0 : maxScroll);
  a.click();
  var ok = Math.abs(window.scrollY - expected) <= 2;
  out.push((ok ? "ok " : "BAD ") + id + " at " + Math.round(window.scrollY) + ", wanted " + expected);
});
var p = document.createElement("pre");
p.id = "link-results";
p.textContent = out.join("\n");
document.body.appendChild(p);
JS
python3 - "$guide" "$work/links.js" "$work/links.html" <<'PY'
import sys
page = open(sys.argv[1], encoding="utf-8").read()
script = "<script>" + open(sys.argv[2], encoding="utf-8").read() + "</script></body>"
open(sys.argv[3], "w", encoding="utf-8").write(page.replace("</body>", script))
PY
browse --window-size=1100,900 --dump-dom "file://$work/links.html" >"$work/dom.html"
results=$(python3 - "$work/dom.html" <<'PY'
import html, re, sys
m = re.search(r'<pre id="link-results">(.*?)</pre>', open(sys.argv[1], encoding="utf-8").read(), re.S)
print(html.unescape(m.group(1)) if m else "BAD no results: the script did not run")
PY
)
count=$(grep -c '^ok ' <<<"$results" || true)
if grep -q '^BAD' <<<"$results" || [ "$count" -lt 10 ]; then
  echo "$results"
  echo "guide: internal links that do not work (or too few links: $count)" >&2
  exit 1
fi
echo "guide: $count internal links work in the browser; screenshots in $shots"
