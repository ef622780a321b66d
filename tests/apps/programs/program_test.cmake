# One case of one program's command line (tests/apps/programs/CMakeLists.txt):
#   cmake -DPROGRAM=EXE -DNAME=NAME -DVERSION=V -DCASE=CASE [-DEMULATOR="wine ..."] -DWORK=DIR
#         -P program_test.cmake
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
set(failures "")

# run(ARGS...): the program's exit status, standard output and standard error in status, out
# and err, in English: its texts as written, which LANGUAGE=C asks for on Windows too (the
# cases "in_russian" ask for Russian). A first start under Wine on a loaded machine can take a
# minute: the bound is for a hung program only.
# Under Wine only LANGUAGE is set: a Wine process whose locale differs from its prefix's rewrites
# the prefix's regional settings for every program running in it, the other tests' included.
if(emulator)
    set(english LANGUAGE=C)
    set(russian LANGUAGE=ru)
else()
    set(english LC_ALL=C LANGUAGE=C)
    set(russian LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 LANGUAGE=ru)
endif()
set(language ${english})
macro(run)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${language} ${emulator} "${program}" ${ARGN}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
endmacro()

# expect(WHAT CONDITION...): CONDITION as if() takes it.
function(expect what)
    if(NOT (${ARGN}))
        set(failures "${failures}  ${what}\n" PARENT_SCOPE)
    endif()
endfunction()

set(program "${PROGRAM}")
if(CASE STREQUAL "help")
    run(--help)
    expect("exit status 0, not ${status}" status EQUAL 0)
    expect("standard output begins with \"usage: ${NAME} \"" out MATCHES "^usage: ${NAME} ")
    expect("the usage has an example" out MATCHES "\nExample")
    expect("nothing on standard error" NOT err)
elseif(CASE STREQUAL "version")
    run(--version)
    expect("exit status 0, not ${status}" status EQUAL 0)
    expect("standard output \"${NAME} ${VERSION}\"" out STREQUAL "${NAME} ${VERSION}\n")
    expect("nothing on standard error" NOT err)
elseif(CASE STREQUAL "unknown_option")
    run(--no-such-option)
    expect("exit status 2, not ${status}" status EQUAL 2)
    expect("nothing on standard output" NOT out)
    expect("one line naming the option, then where to read more, on standard error"
           err STREQUAL "${NAME}: unknown option '--no-such-option'\nTry '${NAME} --help'\n")
elseif(CASE STREQUAL "help_in_russian")
    set(language ${russian})
    run(--help)
    expect("exit status 0, not ${status}" status EQUAL 0)
    expect("standard output begins with \"использование: ${NAME} \""
           out MATCHES "^использование: ${NAME} ")
    expect("the usage has an example" out MATCHES "\nПример")
    expect("nothing on standard error" NOT err)
elseif(CASE STREQUAL "unknown_option_in_russian")
    set(language ${russian})
    run(--no-such-option)
    expect("exit status 2, not ${status}" status EQUAL 2)
    expect("nothing on standard output" NOT out)
    expect("one line naming the option, then where to read more, on standard error"
           err STREQUAL "${NAME}: неизвестный параметр «--no-such-option»\nСправка: «${NAME} --help»\n")
elseif(CASE STREQUAL "given_an_option_creates_no_file")
    # The meter in an empty folder of its own, where it keeps Data.ini and LogFile.log.
    set(folder "${WORK}/folder")
    file(REMOVE_RECURSE "${folder}")
    file(MAKE_DIRECTORY "${folder}")
    file(COPY "${PROGRAM}" DESTINATION "${folder}")
    get_filename_component(exe "${PROGRAM}" NAME)
    set(program "${folder}/${exe}")
    foreach(arguments "--help" "--version" "--no-such-option" "-h;--version" "Data.ini")
        run(${arguments})
        file(GLOB made RELATIVE "${folder}" "${folder}/*")
        list(REMOVE_ITEM made "${exe}")
        expect("'${arguments}' created no file, made: ${made}" NOT made)
        expect("'${arguments}' ended with 0 or 2, not ${status}" status EQUAL 0 OR status EQUAL 2)
    endforeach()
    file(REMOVE_RECURSE "${folder}")
else()
    message(FATAL_ERROR "no case ${CASE}")
endif()

if(failures)
    message(FATAL_ERROR
            "${NAME} ${CASE}:\n${failures}standard output:\n${out}\nstandard error:\n${err}")
endif()
