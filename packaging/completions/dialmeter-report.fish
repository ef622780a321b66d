# fish completion for dialmeter-report: its options, what each one's argument may be (a
# Data.ini for --tariff, a page for --html, dates, the log's forms), and *.log files for the
# log.

# Files whose name ends in .SUFFIX (in any case), and the folders that may hold them.
function __dialmeter_report_files -a suffix
    for file in (complete -C "__fish_command_without_completions "(commandline -ct))
        if string match -q -- '*/' $file; or string match -qi -- "*.$suffix" $file
            printf '%s\n' $file
        end
    end
end

complete -c dialmeter-report -f -a '(__dialmeter_report_files log)'
complete -c dialmeter-report -l months -d 'The months'
complete -c dialmeter-report -l days -d 'The days'
complete -c dialmeter-report -l sessions -d 'Each session'
complete -c dialmeter-report -l resets -d 'Each reset, with the figure logged'
complete -c dialmeter-report -l periods -d 'The billing periods of a LimitDay'
complete -c dialmeter-report -l total -d 'With --csv: the total beside the meter\'s figure'
complete -c dialmeter-report -l from -x -a '(date +%Y-%m-01; date +%Y-%m-%d)' -d 'Only sessions from this day'
complete -c dialmeter-report -l to -x -a '(date +%Y-%m-%d)' -d 'Only sessions up to this day'
complete -c dialmeter-report -l csv -d 'One table as CSV'
complete -c dialmeter-report -l json -d 'The tables as one JSON object'
complete -c dialmeter-report -l html -r -F -d 'A page with tables and charts'
complete -c dialmeter-report -l tariff -x -a '(__dialmeter_report_files ini)' -d 'Price at this Data.ini\'s rates'
complete -c dialmeter-report -l replay -d 'Run the meter\'s own core over the log'
complete -c dialmeter-report -l start-total -x -d 'The total before the log, for --replay'
complete -c dialmeter-report -l date-form -x -a 'dd.MM.yyyy dd.MM.yy dd/MM/yyyy M/d/yyyy MM/dd/yy yyyy-MM-dd %d.%m.%Y %m/%d/%y %Y-%m-%d' -d 'The log\'s date form'
complete -c dialmeter-report -l time-form -x -a 'H:mm:ss HH:mm:ss h:mm:ss %H:%M:%S %T' -d 'The log\'s time form'
complete -c dialmeter-report -l today -x -a '(date +%Y-%m-%d)' -d 'The day the month is projected from'
complete -c dialmeter-report -s h -l help -d 'Print the help'
complete -c dialmeter-report -l version -d 'Print the name and version'
