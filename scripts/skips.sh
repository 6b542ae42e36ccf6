# Sourced: every skipped test of a run must be on tests/allowed_skips.txt for its build.
# Run ctest through ostrilan_ctest_checked BUILD [ctest arguments...]; it fails when ctest
# failed or a skip is not allowed, and checks the skips either way.

ostrilan_ctest_checked() {
  local build=$1
  shift
  local results="$PWD/build/$build/test-results/"
  rm -rf "$results"
  mkdir -p "$results"
  # Windows test programs see this machine's files on drive Z: under Wine.
  local drive=""
  [ "$build" != win32 ] || drive="Z:"
  local status=0
  GTEST_OUTPUT="xml:$drive$results" ctest --preset "$build" "$@" || status=$?
  if ! ostrilan_check_skips "$build" "$results" && [ "$status" -eq 0 ]; then status=1; fi
  return "$status"
}

# The skipped test cases of the GoogleTest reports in a folder, one "Suite.Name" a line.
ostrilan_skipped_tests() {
  local file
  for file in "$1"/*.xml; do
    [ -e "$file" ] || continue
    tr -d '\r' <"$file" | grep '<testcase ' | grep 'result="skipped"' |
      sed -E 's/.* name="([^"]*)".* classname="([^"]*)".*/\2.\1/'
  done
}

ostrilan_check_skips() {
  local build=$1 results=$2 allowed test bad=0
  allowed=$(grep -v '^[[:space:]]*\(#\|$\)' tests/allowed_skips.txt | awk -v b="$build" '$1 == b || $1 == "*" { print $2 }')
  if [ -z "$(ls "$results"/*.xml 2>/dev/null)" ]; then
    echo "no test reports in $results" >&2
    return 1
  fi
  while IFS= read -r test; do
    [ -n "$test" ] || continue
    if ! grep -qxF "$test" <<<"$allowed"; then
      echo "skipped, and not on tests/allowed_skips.txt for $build: $test" >&2
      bad=1
    fi
  done < <(ostrilan_skipped_tests "$results")
  return $bad
}
