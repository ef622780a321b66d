# bash completion for dialmeter-report: its options, what each one's argument may be (a
# Data.ini for --tariff, a page for --html, dates, the log's forms), and *.log files for the
# log. It needs nothing of bash-completion's, so it also works sourced alone.

_dialmeter_report_files() {  # _dialmeter_report_files CUR PATTERN: such files, and folders
    local -a matches
    mapfile -t matches < <(compgen -d -- "$1"; compgen -f -X "!$2" -- "$1")
    COMPREPLY+=("${matches[@]}")
    # Folders get their slash and no space, as bash does for file names.
    compopt -o filenames 2>/dev/null
}

_dialmeter_report() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
    --tariff)
        _dialmeter_report_files "$cur" '*.[iI][nN][iI]'
        return 0
        ;;
    --html)
        _dialmeter_report_files "$cur" '*.[hH][tT][mM][lL]'
        return 0
        ;;
    --from | --to | --today)
        COMPREPLY=($(compgen -W "$(date +%Y-%m-%d) $(date +%Y-%m-01)" -- "$cur"))
        return 0
        ;;
    --date-form)
        COMPREPLY=($(compgen -W "dd.MM.yyyy dd.MM.yy dd/MM/yyyy M/d/yyyy MM/dd/yy yyyy-MM-dd
            %d.%m.%Y %m/%d/%y %Y-%m-%d" -- "$cur"))
        return 0
        ;;
    --time-form)
        COMPREPLY=($(compgen -W "H:mm:ss HH:mm:ss h:mm:ss %H:%M:%S %T" -- "$cur"))
        return 0
        ;;
    --start-total)
        return 0
        ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--months --days --sessions --resets --periods --total --from
            --to --csv --json --html --tariff --replay --start-total --date-form --time-form
            --today --help -h --version" -- "$cur"))
        return 0
    fi
    _dialmeter_report_files "$cur" '*.[lL][oO][gG]'
    return 0
}
complete -F _dialmeter_report dialmeter-report
