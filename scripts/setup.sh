#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test Ostrilan. Idempotent; quiet when all is there.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix libz-mingw-w64-dev
  wine wine32 fonts-wine xvfb xdotool imagemagick fonts-wqy-zenhei fonts-arphic-uming locales
  openssl gzip pigz python3 age acl libacl1-dev libattr1-dev
  libgcrypt20-dev libgcrypt-mingw-w64-dev python3-argon2 python3-cryptography
  dpkg-dev man-db chromium msitools wixl faketime
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Another package manager may hold the locks (an unattended upgrade, a second set-up): wait for
# it, up to this many seconds, instead of failing. apt waits for dpkg's locks when told to; the
# lock of the package lists it does not wait for, so update is tried again while that is held.
lock_wait=${OSTRILAN_APT_LOCK_WAIT:-900}
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"
}
apt_update() {
  local errors deadline=$((SECONDS + lock_wait)) told=0
  errors=$(mktemp)
  while ! apt_get update -qq 2>"$errors"; do
    if ! grep -q 'Could not get lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
    [ "$told" = 1 ] || { echo "setup: waiting for another package manager to release its lock"; told=1; }
    sleep 3
  done
  cat "$errors" >&2
  rm -f "$errors"
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "${p}" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
elif [ "${need_update:-0}" = 1 ]; then
  apt_update
fi

if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  echo "setup: generating the zh_CN.UTF-8 locale"
  as_root sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
