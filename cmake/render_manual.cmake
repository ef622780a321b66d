# One manual page from its scdoc source, run by the build (docs/man/CMakeLists.txt):
#   cmake -DSCDOC=... -DSOURCE=page.N.scd -DVERSION=X.Y.Z -DDATE=YYYY-MM-DD -DROFF=out.N
#         [-DGROFF=... -DTEXT=out.txt] -P render_manual.cmake
# ROFF is the page as man reads it, dated with the release rather than the day of the build.
# TEXT, when given, is the same page as groff lays it out for a terminal, plain (no bold or
# underline) UTF-8 text with a byte-order mark and CR LF line ends: the manual as Windows'
# Notepad shows it.
cmake_policy(VERSION 3.25)
file(READ "${SOURCE}" source)
string(REPLACE "@VERSION@" "${VERSION}" source "${source}")
get_filename_component(name "${SOURCE}" NAME)
set(input "${ROFF}.scd")
file(WRITE "${input}" "${source}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${input}" OUTPUT_VARIABLE roff
                ERROR_VARIABLE error RESULT_VARIABLE status)
file(REMOVE "${input}")
if(NOT status EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "scdoc: ${name}: ${error}")
endif()
# The date of the release. No hyphenation, and no line broken after a hyphen, either of which
# would cut names such as MOVEFILE_WRITE_THROUGH or --start-total in two (the man macros turn
# hyphenation on again at .TH, so this comes after it).
string(REGEX REPLACE "\n\\.TH (\"[^\"]*\" \"[^\"]*\") \"[0-9-]*\"([^\n]*)"
       "\n.TH \\1 \"${DATE}\"\\2\n.nh\n.cflags 0 -" roff "${roff}")
file(WRITE "${ROFF}" "${roff}")

if(TEXT)
    # -k: the page is UTF-8 (preconv); -P-cbou: no escape sequences, no overstriking.
    execute_process(COMMAND "${GROFF}" -k -man -Tutf8 -P-cbou -rLL=78n -rcR=1 "${ROFF}"
                    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT error STREQUAL "")
        string(STRIP "${error}" error)
        message(FATAL_ERROR "groff: ${name}: ${error}")
    endif()
    string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    string(ASCII 239 187 191 bom)
    file(WRITE "${TEXT}" "${bom}${text}")
endif()
