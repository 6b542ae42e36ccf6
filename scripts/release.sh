#!/usr/bin/env bash
# Builds a release into dist/: the Windows zip and installer, the Debian package, SHA256SUMS, and the help page for the web host.
# Two runs from the same commit give the same bytes: times come from the commit, paths are mapped away.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# The package's folders and its members take their modes from the umask; a release is the same
# whoever makes it (as Debian's own package builds set it).
umask 022
jobs=${OSTRILAN_JOBS:-$(nproc)}

if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "release: the working tree has changes that are not committed; the release will not match the commit" >&2
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

# No build path in the binaries, no link time in the Windows files.
path_flags="-ffile-prefix-map=$root=."

echo "== release: native"
cmake -S . -B build/release-native -DCMAKE_BUILD_TYPE=Release -DOSTRILAN_TESTS=OFF \
  -DCMAKE_C_FLAGS="$path_flags" -DCMAKE_CXX_FLAGS="$path_flags" >/dev/null
cmake --build build/release-native -j "$jobs"

echo "== release: win32"
cmake -S . -B build/release-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DOSTRILAN_TESTS=OFF -DCMAKE_C_FLAGS="$path_flags" -DCMAKE_CXX_FLAGS="$path_flags" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-Wl,--no-insert-timestamp" >/dev/null
cmake --build build/release-win32 -j "$jobs" --target Ostrilan ostrilan

version=$(sed -n 's/^#define OSTRILAN_VERSION_TEXT "\(.*\)"$/\1/p' build/release-native/generated/ostrilan_version.h)
[ -n "$version" ] || { echo "release: no version in the generated header" >&2; exit 1; }

rm -rf dist
mkdir -p dist/help
stage=build/release-stage
rm -rf "$stage"
mkdir -p "$stage"

web_host=$(sed -n 's/^OSTRILAN_WEB_HOST:STRING=//p' build/release-native/CMakeCache.txt)
python3 docs/make_guide.py --version "$version" --web-host "$web_host" docs/guide.html "$stage/使用说明.html"
cp "$stage/使用说明.html" dist/help/Ostrilan.html
cp build/release-win32/app/Ostrilan.exe build/release-win32/cli/ostrilan-cli.exe "$stage/"
# libgcrypt's DLLs for the strong container, stripped, with their licences (LGPL 2.1 or later).
for dll in $(sed -n 's/^OSTRILAN_GCRYPT_DLLS:INTERNAL=//p' build/release-win32/CMakeCache.txt | tr ';' ' '); do
  i686-w64-mingw32-strip -o "$stage/$(basename "$dll")" "$dll"
done
for library in libgcrypt libgpg-error; do
  cat "/usr/share/doc/$library-mingw-w64-dev/copyright" /usr/share/common-licenses/LGPL-2.1 >"$stage/LICENSE-$library.txt"
done
[ -f LICENSE ] && cp LICENSE "$stage/"

zip_name=Ostrilan-$version-win32.zip
python3 scripts/release_zip.py "dist/$zip_name" "$stage"/*

echo "== release: windows installer"
msi_name=Ostrilan-$version-win32.msi
python3 scripts/release_msi.py "dist/$msi_name" "$stage" "$version" "$web_host"

echo "== release: debian package"
(cd build/release-native && rm -rf package && cpack -G DEB >/dev/null)
deb_name=ostrilan_${version}_$(dpkg --print-architecture).deb
cp "build/release-native/package/$deb_name" dist/

(cd dist && sha256sum "$zip_name" "$msi_name" "$deb_name" >SHA256SUMS)
echo "== release: dist/"
cat dist/SHA256SUMS
