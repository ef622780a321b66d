# bash completion for dialmeter-ini: its commands and options, Data.ini's sections and keys,
# day codes and weekday names (with the ranges and lists of `tariff FILE set`), hours, and
# *.ini files where a settings file goes. It needs nothing of bash-completion's, so it also
# works sourced alone.

_dialmeter_ini_days() {
    # The weekday names the grid shows and `tariff set` takes: the user's and English ones,
    # each once.
    printf '%s\n' Pn Wt Sr Cht Pt Cb Ws all Mon Tue Wed Thu Fri Sat Sun \
        Monday Tuesday Wednesday Thursday Friday Saturday Sunday \
        $(locale abday day 2>/dev/null | tr ';' ' ') | awk '!seen[$0]++' | tr '\n' ' '
}

_dialmeter_ini_hours() {
    printf '%s ' {0..23} all
}

# The words that may complete the current one: a list or a range (Pn-Pt, Cb,Ws, 22-6)
# completes its last part.
_dialmeter_ini_list() {  # _dialmeter_ini_list CUR WORDS
    local cur=$1 words=$2 head="" word
    if [[ $cur == *[-,]* ]]; then
        head=${cur%[-,]*}
        head+=${cur:${#head}:1}
        cur=${cur##*[-,]}
    fi
    local -a matches
    mapfile -t matches < <(compgen -W "$words" -- "$cur")
    for word in "${matches[@]}"; do
        [[ -n $head && $word == all ]] && continue
        COMPREPLY+=("$head$word")
    done
}

_dialmeter_ini_files() {  # _dialmeter_ini_files CUR: *.ini files and the folders to them
    local -a matches
    mapfile -t matches < <(compgen -d -- "$1"; compgen -f -X '!*.[iI][nN][iI]' -- "$1")
    COMPREPLY+=("${matches[@]}")
    # Folders get their slash and no space, as bash does for file names.
    compopt -o filenames 2>/dev/null
}

_dialmeter_ini() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local -a args=()
    local i word options_end=0
    COMPREPLY=()
    # The words before the one completed, without the options, which may stand anywhere.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((options_end)); then
            args+=("$word")
        elif [[ $word == -- ]]; then
            options_end=1
        elif [[ $word != -* ]]; then
            args+=("$word")
        fi
    done
    local command=${args[0]-}
    if ((!options_end)) && [[ $cur == -* ]]; then
        local options="--help -h --version --"
        [[ -z $command || $command == tariff ]] && options+=" --raw"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi
    case ${#args[@]} in
    0)
        COMPREPLY=($(compgen -W "get set check reset tariff" -- "$cur"))
        return 0
        ;;
    1)
        _dialmeter_ini_files "$cur"
        return 0
        ;;
    esac
    local section=${args[2]-} key=${args[3]-}
    case $command:${#args[@]} in
    get:2 | set:2)
        COMPREPLY=($(compgen -W "General Stoimost Holidays" -- "$cur"))
        ;;
    get:3 | set:3)
        case $section in
        General)
            COMPREPLY=($(compgen -W "IntervalInet IntervalReDraw LogFile Summa BillingUnit
                ConnectFee Limit LimitDay Notify PeriodStart PeriodSumma Unstored" -- "$cur"))
            ;;
        Stoimost)
            local day hour keys=""
            for day in Pn Wt Sr Cht Pt Cb Ws; do
                for hour in {0..23}; do
                    keys+="$day$hour "
                done
            done
            COMPREPLY=($(compgen -W "$keys" -- "$cur"))
            ;;
        Holidays)
            COMPREPLY=($(compgen -W "$(date +%Y-%m-%d)" -- "$cur"))
            ;;
        esac
        ;;
    set:4)
        case $section:$key in
        General:LogFile) COMPREPLY=($(compgen -W "1 0" -- "$cur")) ;;
        General:Notify) COMPREPLY=($(compgen -W "0 1" -- "$cur")) ;;
        Holidays:*) COMPREPLY=($(compgen -W "Pn Wt Sr Cht Pt Cb Ws" -- "$cur")) ;;
        esac
        ;;
    tariff:2)
        COMPREPLY=($(compgen -W "set fee limit unit period" -- "$cur"))
        ;;
    tariff:3)
        case ${args[2]} in
        set) _dialmeter_ini_list "$cur" "$(_dialmeter_ini_days)" ;;
        unit) COMPREPLY=($(compgen -W "0 1 60" -- "$cur")) ;;
        period) COMPREPLY=($(compgen -W "$(printf '%s ' {0..28})" -- "$cur")) ;;
        esac
        ;;
    tariff:4)
        [[ ${args[2]} == set ]] && _dialmeter_ini_list "$cur" "$(_dialmeter_ini_hours)"
        ;;
    esac
    return 0
}
complete -F _dialmeter_ini dialmeter-ini
