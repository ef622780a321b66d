#!/usr/bin/env bash
# The manual pages the build renders (BUILD_DIR/man/manN/*.N), as man shows them.
#   pages_test.sh BUILD_DIR render   each page renders with no warning from man or groff, has
#                                    its NAME, EXAMPLES and SEE ALSO, and names only pages
#                                    that are there; a page that sends man to another (.so)
#                                    sends it to one that is there
#   pages_test.sh BUILD_DIR help     every option and command a program's --help lists is in
#                                    its page, and every option the page's OPTIONS section
#                                    lists is in the help, so that the two cannot drift
set -uo pipefail
build=$(cd "$1" && pwd)
case=$2
man_dir="$build/man"
failures=0
check() {  # check WHAT COMMAND...
    if "${@:2}"; then
        printf 'ok   %s\n' "$1"
    else
        printf 'FAIL %s\n' "$1"
        failures=$((failures + 1))
    fi
}
export LC_ALL=C.UTF-8
pages=("$man_dir"/man1/*.1 "$man_dir"/man5/*.5)
if [ ! -f "${pages[0]}" ]; then
    echo "FAIL no manual pages in $man_dir: the build renders them (cmake --build --target manuals)"
    exit 1
fi

# A page as a terminal shows it, in lines wide enough that nothing is broken.
text_of() { groff -k -man -Tutf8 -P-cbou -rLL=1000n -rcR=1 "$1" 2>/dev/null; }

if [ "$case" = render ]; then
    for page in "${pages[@]}"; do
        name=$(basename "$page")
        # A page that only sends man to another (.so), as dialmeter-wayland's sends it to the
        # meter's.
        so=$(sed -n '1s/^\.so //p' "$page")
        if [ -n "$so" ]; then
            check "$name: sends man to $so, which is there" test -f "$man_dir/$so"
            continue
        fi
        warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
        check "$name: man --warnings says nothing" test -z "$warnings"
        [ -z "$warnings" ] || printf '%s\n' "$warnings"
        warnings=$(groff -ww -z -k -man -Tutf8 "$page" 2>&1)
        check "$name: groff -ww says nothing" test -z "$warnings"
        [ -z "$warnings" ] || printf '%s\n' "$warnings"
        text=$(text_of "$page")
        for section in NAME SYNOPSIS DESCRIPTION EXAMPLES "SEE ALSO"; do
            check "$name: has $section" grep -qx "$section" <<<"$text"
        done
        # Every page of ours that it names, in any section, is one the build made.
        for named in $(grep -oE 'dialmeter[a-z-]*\([15]\)' <<<"$text" | sort -u); do
            section=${named##*(}
            section=${section%)}
            check "$name: names $named, which is there" test -f "$man_dir/man$section/${named%(*}.$section"
        done
    done
    exit $((failures > 0))
fi

# The options a help text lists: words that begin with - or -- after a space, a comma or a
# bracket, as usage lines and option lists write them.
options_of() { grep -oE '(^|[][[:space:],(|])--?[[:alpha:]][[:alnum:]-]*' | sed 's/^[^-]*//' | sort -u; }
# The options a page's OPTIONS section lists: the headings of its items.
page_options() {
    awk '/^OPTIONS$/ { on = 1; next } /^[A-Z]/ { on = 0 } on && /^       -/' | options_of
}
# The words a help's usage lines give a program after its name: its commands.
commands_of() {  # commands_of PROGRAM
    grep -oE "^(usage: |       )$1 [a-z]+" | awk '{ print $NF }' | sort -u
}

in_page() {  # in_page TEXT WORD: WORD stands in TEXT as a word of its own
    grep -qE -- "(^|[^[:alnum:]-])$(sed 's/[.[\*^$]/\\&/g' <<<"$2")([^[:alnum:]-]|$)" <<<"$1"
}

# Each program with its page; dialmeter(1) tells the meter's three programs.
for entry in dialmeter:dialmeter.1 dialmeter-wayland:dialmeter.1 dialmeter-demo:dialmeter.1 \
    dialmeter-ini:dialmeter-ini.1 dialmeter-report:dialmeter-report.1 dialmeter-sim:dialmeter-sim.1; do
    program=${entry%%:*}
    page="$man_dir/man1/${entry#*:}"
    if [ ! -x "$build/$program" ]; then
        echo "$program is not built here: its help not compared"
        continue
    fi
    help=$("$build/$program" --help 2>&1)
    check "$program --help exits 0" test $? -eq 0
    text=$(text_of "$page")
    # dialmeter-ini's commands each have a help of their own.
    if [ "$program" = dialmeter-ini ]; then
        for command in $(commands_of "$program" <<<"$help"); do
            help+=$'\n'$("$build/$program" "$command" --help 2>&1)
        done
        for command in $(commands_of "$program" <<<"$help") $(grep -oE "tariff (\[--raw\] )?FILE [a-z|]+" <<<"$help" | awk '{ print $NF }' | tr '|' '\n'); do
            check "$program: the command $command is in ${page##*/}" in_page "$text" "$command"
        done
    fi
    # dialmeter-sim's scenario commands: the help's indented words at the start of a line.
    if [ "$program" = dialmeter-sim ]; then
        for command in $(grep -oE '^  [a-z]+ ' <<<"$help" | tr -d ' ' | sort -u); do
            check "$program: the scenario's $command is in ${page##*/}" in_page "$text" "$command"
        done
    fi
    for option in $(options_of <<<"$help"); do
        check "$program: $option of its help is in ${page##*/}" in_page "$text" "$option"
    done
done
# The other way round, for the tools: an option the page lists that the program does not.
for program in dialmeter-ini dialmeter-report dialmeter-sim; do
    [ -x "$build/$program" ] || continue
    help=$("$build/$program" --help 2>&1)
    for option in $(text_of "$man_dir/man1/$program.1" | page_options); do
        check "$program: $option of its page is in its help" in_page "$help" "$option"
    done
done
exit $((failures > 0))
