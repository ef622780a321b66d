#!/usr/bin/env bash
# The Debian package (make deb's scripts/build-deb), built from this tree into build-deb/:
#   deb_test.sh SOURCE_DIR build       it builds, lintian finds no error, and it holds what a
#                                      system install needs, its programs saying the one version
#   deb_test.sh SOURCE_DIR entries     its menu entry and autostart entry pass
#                                      desktop-file-validate, its AppStream metadata
#                                      appstreamcli validate --no-net
# The second case takes the package the first one built.
set -uo pipefail
source_dir=$(cd "$1" && pwd)
case=$2
version=$(cd "$source_dir" && dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="$source_dir/build-deb/dialmeter_${version}_${arch}.deb"
dir=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-deb.XXXXXX")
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

if [ "$case" = build ]; then
    (cd "$source_dir" && scripts/build-deb)
    check "the package builds and lintian finds no error in it" test $? -eq 0
fi
if [ ! -f "$deb" ]; then
    echo "FAIL no package $deb"
    exit 1
fi
dpkg-deb -x "$deb" "$dir/root"

if [ "$case" = build ]; then
    for file in usr/bin/dialmeter usr/bin/dialmeter-ini usr/bin/dialmeter-report \
        usr/bin/dialmeter-sim usr/share/dialmeter/Data.ini \
        usr/share/applications/dialmeter.desktop etc/xdg/autostart/dialmeter.desktop \
        usr/share/icons/hicolor/scalable/apps/dialmeter.svg \
        usr/share/metainfo/io.github.dialmeter.metainfo.xml \
        usr/share/doc/dialmeter/copyright usr/share/doc/dialmeter/changelog.gz \
        usr/share/man/man5/dialmeter.5.gz \
        usr/share/bash-completion/completions/dialmeter-ini \
        usr/share/bash-completion/completions/dialmeter-report \
        usr/share/fish/vendor_completions.d/dialmeter-ini.fish \
        usr/share/zsh/vendor-completions/_dialmeter-ini; do
        check "it holds /$file" test -f "$dir/root/$file"
    done
    for program in "$dir/root/usr/bin/"*; do
        check "a manual page for ${program#"$dir/root"}" \
            test -e "$dir/root/usr/share/man/man1/$(basename "$program").1.gz"
    done
    check "the sample Data.ini is the tree's" cmp -s "$dir/root/usr/share/dialmeter/Data.ini" \
        "$source_dir/data/Data.ini"
    check "no demo: its pretend sessions would go into the user's real total" \
        test ! -e "$dir/root/usr/bin/dialmeter-demo"
    check "the package's version is the changelog's" \
        test "$(dpkg-deb -f "$deb" Version)" = "$version"
    for program in dialmeter dialmeter-ini dialmeter-report dialmeter-sim; do
        check "$program --version says $version" \
            test "$("$dir/root/usr/bin/$program" --version 2>&1)" = "$program $version"
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    check "its libraries are in Depends (shlibdeps): $depends" \
        bash -c 'grep -q "libx11-6" <<<"$1" && grep -q "libwayland-client0" <<<"$1"' _ "$depends"
    exit $((failures > 0))
fi

for entry in usr/share/applications/dialmeter.desktop etc/xdg/autostart/dialmeter.desktop; do
    output=$(desktop-file-validate "$dir/root/$entry" 2>&1)
    check "desktop-file-validate /$entry${output:+: $output}" test $? -eq 0 -a -z "$output"
    check "/$entry starts the meter from the PATH" grep -qx 'Exec=dialmeter' "$dir/root/$entry"
    check "/$entry names the icon" grep -qx 'Icon=dialmeter' "$dir/root/$entry"
    check "/$entry is passed over once the program is gone (apt remove keeps /etc's)" \
        grep -qx 'TryExec=dialmeter' "$dir/root/$entry"
done
check "the autostart entry is the menu entry, marked for autostart" \
    test "$(grep -v '^X-GNOME-Autostart' "$dir/root/etc/xdg/autostart/dialmeter.desktop")" = \
    "$(cat "$dir/root/usr/share/applications/dialmeter.desktop")"
metainfo="$dir/root/usr/share/metainfo/io.github.dialmeter.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo"
check "appstreamcli validate --no-net --pedantic" test $? -eq 0
check "the metadata's release is the changelog's newest" \
    grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo"
check "the metadata launches the menu entry" \
    grep -q '<launchable type="desktop-id">dialmeter.desktop</launchable>' "$metainfo"
for lang in en ru; do
    check "the menu entry and the metadata have a summary in $lang" \
        bash -c 'l=$1; d=$2; m=$3; if [ "$l" = en ]; then grep -q "^Comment=" "$d" && grep -q "<summary>" "$m"; else grep -q "^Comment\[$l\]=" "$d" && grep -q "<summary xml:lang=\"$l\">" "$m"; fi' \
        _ "$lang" "$dir/root/usr/share/applications/dialmeter.desktop" "$metainfo"
done
# The Russian texts are the catalogue's: each paragraph of the description translated.
check "the metadata's description has each paragraph in ru" \
    test "$(grep -c '<p xml:lang="ru">' "$metainfo")" -eq "$(grep -c '<p>' "$metainfo")"
exit $((failures > 0))
