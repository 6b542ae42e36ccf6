#!/usr/bin/env bash
# Folder links for the window's refusal test, made on the Linux side, since Wine makes no
# folder links itself:  make_refusal_links.sh DIR DATA_HOLDER PROGRAM_FOLDER
# DIR/windows, DIR/system32: into the prefix's Windows folder; DIR/data-holder: to the folder
# that holds the program's data folder; DIR/program: to the program's folder; DIR/plain: to
# an ordinary folder of one file.
set -euo pipefail
dir=$1
holder=$2
program=$3
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh"
rm -rf "$dir"
mkdir -p "$dir/plain-target" "$holder"
printf 'plain\n' >"$dir/plain-target/file.txt"
ln -s "$WINEPREFIX/drive_c/windows" "$dir/windows"
ln -s "$WINEPREFIX/drive_c/windows/system32" "$dir/system32"
ln -s "$holder" "$dir/data-holder"
ln -s "$program" "$dir/program"
ln -s "$dir/plain-target" "$dir/plain"
