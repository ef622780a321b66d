# fish completion for dialmeter-ini: its commands and options, Data.ini's sections and keys,
# day codes and weekday names (with the ranges and lists of `tariff FILE set`), hours, and
# *.ini files where a settings file goes.

# Files whose name ends in .SUFFIX (in any case), and the folders that may hold them.
function __dialmeter_ini_files -a suffix
    for file in (complete -C "__fish_command_without_completions "(commandline -ct))
        if string match -q -- '*/' $file; or string match -qi -- "*.$suffix" $file
            printf '%s\n' $file
        end
    end
end

# The words before the cursor that are no option (options may stand anywhere; -- ends them).
function __dialmeter_ini_args
    set -l options_end 0
    for word in (commandline -opc)[2..-1]
        if test $options_end = 1
            printf '%s\n' $word
        else if test "$word" = --
            set options_end 1
        else if not string match -q -- '-*' $word
            printf '%s\n' $word
        end
    end
end

# True when the cursor is at word N (from 0) after the command COMMAND (* for any), and the
# words between match the rest of the arguments (* for any).
function __dialmeter_ini_at -a command n
    set -l args (__dialmeter_ini_args)
    test (count $args) -eq $n; or return 1
    test "$command" = '*' -o "$args[1]" = "$command"; or return 1
    set -l i 2
    for want in $argv[3..-1]
        test "$want" = '*' -o "$args[$i]" = "$want"; or return 1
        set i (math $i + 1)
    end
end

# WORDS..., each after the list or range being typed (Pn-Pt, Cb,Ws, 22-6) when one is.
function __dialmeter_ini_list
    set -l token (commandline -ct)
    set -l head (string match -r '^.*[-,]' -- $token)
    for word in $argv
        if test -n "$head" -a "$word" = all
            continue
        end
        printf '%s%s\n' "$head" $word
    end
end

# Day codes, `all`, and the weekday names the grid shows: the user's and English ones.
function __dialmeter_ini_days
    set -l names Pn Wt Sr Cht Pt Cb Ws all Mon Tue Wed Thu Fri Sat Sun \
        Monday Tuesday Wednesday Thursday Friday Saturday Sunday \
        (locale abday day 2>/dev/null | string split ';')
    __dialmeter_ini_list (printf '%s\n' $names | awk '!seen[$0]++')
end

complete -c dialmeter-ini -f
complete -c dialmeter-ini -s h -l help -d 'Print the help (of a command, after it)'
complete -c dialmeter-ini -l version -d 'Print the name and version'
complete -c dialmeter-ini -l raw -n '__dialmeter_ini_at "*" 0; or __dialmeter_ini_args | string match -q tariff' \
    -d 'Rates, fees and limits in hundredths, as the file keeps them'

complete -c dialmeter-ini -n '__dialmeter_ini_at "*" 0' -a get -d 'Print a value as the meter reads it'
complete -c dialmeter-ini -n '__dialmeter_ini_at "*" 0' -a set -d 'Store a value as the meter stores one'
complete -c dialmeter-ini -n '__dialmeter_ini_at "*" 0' -a check -d 'Report where the meter reads otherwise'
complete -c dialmeter-ini -n '__dialmeter_ini_at "*" 0' -a reset -d 'Set the total to 0 as the meter does'
complete -c dialmeter-ini -n '__dialmeter_ini_at "*" 0' -a tariff -d 'Show or edit the hourly rates'

complete -c dialmeter-ini -n '__dialmeter_ini_at "*" 1' -a '(__dialmeter_ini_files ini)'

complete -c dialmeter-ini -n '__dialmeter_ini_at get 2; or __dialmeter_ini_at set 2' \
    -a 'General Stoimost Holidays'
complete -c dialmeter-ini -n '__dialmeter_ini_at get 3 "*" General; or __dialmeter_ini_at set 3 "*" General' \
    -a 'IntervalInet IntervalReDraw LogFile Summa BillingUnit ConnectFee Limit LimitDay Notify PeriodStart PeriodSumma Unstored'
complete -c dialmeter-ini -n '__dialmeter_ini_at get 3 "*" Stoimost; or __dialmeter_ini_at set 3 "*" Stoimost' \
    -a '(for day in Pn Wt Sr Cht Pt Cb Ws; printf "$day%s\n" (seq 0 23); end)'
complete -c dialmeter-ini -n '__dialmeter_ini_at set 4 "*" General LogFile' -a '1 0'
complete -c dialmeter-ini -n '__dialmeter_ini_at set 4 "*" General Notify' -a '0 1'
complete -c dialmeter-ini -n '__dialmeter_ini_at set 4 "*" Holidays' -a 'Pn Wt Sr Cht Pt Cb Ws'

complete -c dialmeter-ini -n '__dialmeter_ini_at tariff 2' -a set -d 'Set a block of rates'
complete -c dialmeter-ini -n '__dialmeter_ini_at tariff 2' -a fee -d 'The fee for each connection'
complete -c dialmeter-ini -n '__dialmeter_ini_at tariff 2' -a limit -d 'The limit the figure turns dark red at'
complete -c dialmeter-ini -n '__dialmeter_ini_at tariff 2' -a unit -d 'The billing unit, in seconds'
complete -c dialmeter-ini -n '__dialmeter_ini_at tariff 2' -a period -d 'The day each billing period starts on'
complete -c dialmeter-ini -n '__dialmeter_ini_at tariff 3 "*" set' -a '(__dialmeter_ini_days)'
complete -c dialmeter-ini -n '__dialmeter_ini_at tariff 4 "*" set "*"' -a '(__dialmeter_ini_list (seq 0 23) all)'
complete -c dialmeter-ini -n '__dialmeter_ini_at tariff 3 "*" period' -a '(seq 0 28)'
