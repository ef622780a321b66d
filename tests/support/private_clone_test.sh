#!/usr/bin/env bash
# The Wayland tests, which run the meter and their tools as an unprivileged user of their own,
# from a copy of this tree in a private folder (mktemp -d, mode 0700: as a clone in /root or in
# a new home folder), built there; then the same copy once its folder is opened to 0755. Both
# runs must pass with nothing skipped: the tests put what their user runs where it can reach it.
#   private_clone_test.sh SOURCE_DIR JOBS
set -uo pipefail
source_dir=$(cd "$1" && pwd)
jobs=${2:-2}

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: needs root: the Wayland tests make their own user, and skip without root"
    exit 77
fi
for tool in git sway; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is missing (scripts/install-deps test installs it)"
        exit 77
    fi
done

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

echo "building the Wayland tests in $clone"
if ! cmake -S "$clone" -B "$clone/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDIALMETER_BUILD_BENCH=OFF >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "FAIL the copy configures"
    exit 1
fi
if ! cmake --build "$clone/build" --target wayland_meter_tests wayland_platform_tests \
    -j "$jobs" >"$dir/build.log" 2>&1; then
    tail -n 50 "$dir/build.log"
    echo "FAIL the copy builds"
    exit 1
fi

run_wayland_tests() {  # run_wayland_tests WHAT
    local out="$dir/ctest.log"
    (cd "$clone/build" && ctest -L wayland -j 4 --output-on-failure) >"$out" 2>&1
    local status=$?
    grep -E "tests passed|Failed|\*\*\*" "$out"
    check "the Wayland tests pass $1" test "$status" -eq 0
    check "none of them skipped $1" bash -c '! grep -q "Skipped" "$1"' _ "$out"
    if [ "$status" -ne 0 ]; then
        cat "$out"
    fi
}
run_wayland_tests "under a folder of mode 700"
chmod 0755 "$dir"
run_wayland_tests "under a folder of mode 755"
exit $((failures > 0))
