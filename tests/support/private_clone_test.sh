#!/usr/bin/env bash
# The whole suite from a copy of this tree in a private folder (mktemp -d, mode 0700: as a clone
# in /root or in a new home folder), built there. Every test that runs a program as another user
# must place what that user runs where it can reach it, never through the clone's folders, whose
# modes are left as they are. Nothing may skip: as root every test can run.
#   private_clone_test.sh SOURCE_DIR JOBS
set -uo pipefail
source_dir=$(cd "$1" && pwd)
jobs=${2:-2}

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: needs root: only root's tests run programs as other users, which a private folder could shut out"
    exit 77
fi
if ! command -v git >/dev/null; then
    echo "skipped: git is missing (scripts/install-deps installs it)"
    exit 77
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-clone.XXXXXX")
trap 'rm -rf "$dir"' EXIT
failures=0
check() {  # check WHAT COMMAND...
    if "${@:2}"; then
        printf 'ok   %s\n' "$1"
    else
        printf 'FAIL %s\n' "$1"
        failures=$((failures + 1))
    fi
}
check "the folder is private (mode 700)" test "$(stat -c %a "$dir")" = 700

# The tree as git sees it: the tracked files and the new ones not ignored, as they are now.
clone="$dir/dialmeter"
mkdir "$clone"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
    tar --null -T - -cf -) | tar -xf - -C "$clone"
check "the tree is copied" test -f "$clone/CMakeLists.txt"

echo "building the suite in $clone"
if ! cmake -S "$clone" -B "$clone/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDIALMETER_BUILD_BENCH=OFF >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "FAIL the copy configures"
    exit 1
fi
if ! cmake --build "$clone/build" -j "$jobs" >"$dir/build.log" 2>&1; then
    tail -n 50 "$dir/build.log"
    echo "FAIL the copy builds"
    exit 1
fi

out="$dir/ctest.log"
(cd "$clone/build" && ctest -LE clone -j "$jobs" --output-on-failure) >"$out" 2>&1
status=$?
grep -E "tests passed|\*\*\*" "$out"
check "the suite passes from a folder of mode 700" test "$status" -eq 0
check "nothing skipped" bash -c '! grep -q "\*\*\*Skipped" "$1"' _ "$out"
if [ "$status" -ne 0 ]; then
    cat "$out"
fi
exit $((failures > 0))
