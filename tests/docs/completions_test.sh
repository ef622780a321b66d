#!/usr/bin/env bash
# The shell completions of dialmeter-ini and dialmeter-report as the build leaves them
# (BUILD_DIR/completions). bash: each file sourced alone in a bash of its own, its function
# called with COMP_WORDS and COMP_CWORD as bash sets them, in a folder with files of each
# kind; fish: each file passes fish --no-execute and completes the same lines; zsh: each file
# parses. The options completed are those the program's --help lists.
#   completions_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
completions="$build/completions"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT COMMAND...
    if "${@:2}"; then
        printf 'ok   %s\n' "$1"
    else
        printf 'FAIL %s\n' "$1"
        failures=$((failures + 1))
    fi
}
# A folder to complete file names in: one of each kind, and a folder.
mkdir -p "$work/files/meter"
touch "$work/files/Data.ini" "$work/files/LogFile.log" "$work/files/notes.txt"
export LC_ALL=C.UTF-8

# What bash completes for a command line whose last word is being typed: the words of
# COMPREPLY, one line, in order.
bash_completes() {  # bash_completes PROGRAM WORD... (the last one is the one completed)
    local program=$1
    shift
    (cd "$work/files" && bash --norc --noprofile -c '
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        function=$(complete -p "$1" | sed "s/.* -F \([^ ]*\) .*/\1/")
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"' _ "$completions/bash/$program" "$@")
}
# The same in fish, the file sourced: the completions' words, one line, sorted.
fish_completes() {  # fish_completes PROGRAM LINE
    (cd "$work/files" && fish --no-config -c "source '$completions/fish/$1.fish'; complete -C'$2'" |
        cut -f1 | sed 's|/$||' | sort | tr '\n' ' ' | sed 's/ $//')
}
sorted() { tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//'; }
options_of() {  # options_of PROGRAM: the options its --help lists, sorted
    "$build/$1" --help | grep -oE '(^|[][[:space:],(|])--?[[:alpha:]][[:alnum:]-]*' |
        sed 's/^[^-]*//' | sort -u | tr '\n' ' ' | sed 's/ $//'
}
days="Pn Wt Sr Cht Pt Cb Ws all Mon Tue Wed Thu Fri Sat Sun Monday Tuesday Wednesday Thursday Friday Saturday Sunday"

# The cases: the program, what is expected, the command line (its last word is completed).
cases=(
    "dialmeter-ini|$days|dialmeter-ini tariff Data.ini set "
    "dialmeter-ini|Pn-Sr Pn-Sat Pn-Saturday Pn-Sun Pn-Sunday|dialmeter-ini tariff Data.ini set Pn-S"
    "dialmeter-ini|Cb,Wt Cb,Ws Cb,Wed Cb,Wednesday|dialmeter-ini --raw tariff Data.ini set Cb,W"
    "dialmeter-ini|2 20 21 22 23|dialmeter-ini tariff -- Data.ini set Cb,Ws 2"
    "dialmeter-ini|22-1 22-10 22-11 22-12 22-13 22-14 22-15 22-16 22-17 22-18 22-19|dialmeter-ini tariff Data.ini set Pn 22-1"
    "dialmeter-ini|get set check reset tariff|dialmeter-ini "
    "dialmeter-ini|set fee limit unit period|dialmeter-ini tariff Data.ini "
    "dialmeter-ini|0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28|dialmeter-ini tariff Data.ini period "
    "dialmeter-ini|General Stoimost Holidays|dialmeter-ini get Data.ini "
    "dialmeter-ini|Limit LimitDay|dialmeter-ini set Data.ini General Li"
    "dialmeter-ini|Cb2 Cb20 Cb21 Cb22 Cb23|dialmeter-ini get Data.ini Stoimost Cb2"
    "dialmeter-ini|Pn Wt Sr Cht Pt Cb Ws|dialmeter-ini set Data.ini Holidays 2027-01-01 "
    "dialmeter-ini|meter Data.ini|dialmeter-ini check "
    "dialmeter-ini|--raw|dialmeter-ini tariff Data.ini --r"
    "dialmeter-report|meter LogFile.log|dialmeter-report "
    "dialmeter-report|meter Data.ini|dialmeter-report --months --tariff "
    "dialmeter-report|dd.MM.yyyy dd.MM.yy|dialmeter-report --date-form dd."
)
for entry in "${cases[@]}"; do
    IFS='|' read -r program want line <<<"$entry"
    read -r -a words <<<"$line"
    [[ $line == *' ' ]] && words+=("")
    got=$(bash_completes "$program" "${words[@]}")
    check "bash: '$line' completes to $want" test "$(sorted <<<"$got")" = "$(sorted <<<"$want")"
    [ "$(sorted <<<"$got")" = "$(sorted <<<"$want")" ] || echo "     bash completed: $got"
done
# The options, as the program's help lists them.
for program in dialmeter-ini dialmeter-report; do
    got=$(bash_completes "$program" "$program" "-" | tr ' ' '\n' | grep -v '^--$' | sorted)
    want=$(options_of "$program")
    # -h is taken too, and the helps name --help alone.
    got=$(tr ' ' '\n' <<<"$got" | grep -vx -- -h | sorted)
    check "bash: '$program --' completes to the options of its help" test "$got" = "$want"
    [ "$got" = "$want" ] || printf '     bash completed: %s\n     the help lists: %s\n' "$got" "$want"
done
# The user's own weekday names, as the grid shows them and tariff set takes them.
if locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    got=$(LC_ALL=ru_RU.UTF-8 bash_completes dialmeter-ini dialmeter-ini tariff Data.ini set "Сб-В")
    check "bash: the user's weekday names in a Russian locale (Сб-Вс)" \
        test "$(sorted <<<"$got")" = "$(sorted <<<"Сб-Вс Сб-Вт Сб-Воскресенье Сб-Вторник")"
fi

if command -v fish >/dev/null; then
    for file in "$completions"/fish/*.fish; do
        check "fish --no-execute ${file##*/}" fish --no-execute "$file"
    done
    for entry in "${cases[@]}"; do
        IFS='|' read -r program want line <<<"$entry"
        got=$(fish_completes "$program" "$line")
        check "fish: '$line' completes to $want" test "$got" = "$(sorted <<<"$want")"
        [ "$got" = "$(sorted <<<"$want")" ] || echo "     fish completed: $got"
    done
    got=$(fish_completes dialmeter-report "dialmeter-report -" | tr ' ' '\n' | grep -vx -- -h | sorted)
    check "fish: 'dialmeter-report -' completes to the options of its help" \
        test "$got" = "$(options_of dialmeter-report)"
else
    echo "fish is missing (scripts/install-deps test installs it): its completions not tried"
fi

if command -v zsh >/dev/null; then
    for file in "$completions"/zsh/_*; do
        check "zsh -n ${file##*/}" zsh -n "$file"
    done
else
    echo "zsh is missing (scripts/install-deps test installs it): its completions not tried"
fi
exit $((failures > 0))
