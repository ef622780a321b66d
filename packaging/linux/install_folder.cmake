# Run by cmake --install in the folder layout (packaging/linux/CMakeLists.txt): the programs,
# stripped unless DIALMETER_INSTALL_STRIP is off and --strip not given, the sample Data.ini where
# the folder has none (a user's settings and stored total are never overwritten), the icon, the
# manual pages, the shell completions, the menu entry, the autostart entry, and the uninstall,
# which lists exactly these.
#
# The folder: --prefix when given, made absolute from the folder cmake --install runs in (the
# entries and the uninstall must find it from anywhere); else the installing user's
# ${XDG_DATA_HOME:-~/.local/share}/dialmeter.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(DIALMETER_PREFIX_DEFAULTED AND prefix STREQUAL DIALMETER_CONFIGURED_PREFIX)
    set(prefix "")
endif()
# XDG base folders count only when absolute, as the XDG base directory rules say.
function(xdg_folder out variable fallback)
    set(value "$ENV{${variable}}")
    if(NOT IS_ABSOLUTE "${value}")
        if("$ENV{HOME}" STREQUAL "")
            message(FATAL_ERROR "neither ${variable} nor HOME is set: give the folder with --prefix")
        endif()
        set(value "$ENV{HOME}/${fallback}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
xdg_folder(data_home XDG_DATA_HOME .local/share)
xdg_folder(config_home XDG_CONFIG_HOME .config)
if(prefix STREQUAL "")
    set(prefix "${data_home}/dialmeter")
endif()
get_filename_component(prefix "${prefix}" ABSOLUTE)
# A folder of the system's own hierarchy would take Data.ini and the uninstall beside the
# programs, where none of its users could write, so the meter could never store a total there.
# (/usr/local, the build's default prefix, cannot be told from no --prefix: it installs into
# the installing user's folder.)
foreach(system_folder / /usr /usr/local /opt)
    if(prefix STREQUAL system_folder)
        message(FATAL_ERROR "--prefix ${prefix} is a folder of the system's: a folder install keeps "
                "Data.ini beside the programs, where the meter's users could not store their "
                "total. Install for the system with the Debian package (make deb), or configure "
                "the system layout: cmake -B build -DDIALMETER_INSTALL_LAYOUT=system "
                "-DCMAKE_INSTALL_PREFIX=/usr; or give a folder of the meter's own, such as "
                "--prefix /opt/dialmeter")
    endif()
endforeach()
# Where the files are written: under DESTDIR when staged. file(INSTALL) adds DESTDIR itself.
set(folder "$ENV{DESTDIR}${prefix}")

# Every file put down, as it is found from the installed system (without DESTDIR).
set(installed)
foreach(program IN LISTS DIALMETER_PROGRAMS)
    file(INSTALL DESTINATION "${prefix}" TYPE PROGRAM FILES "${program}")
    get_filename_component(name "${program}" NAME)
    list(APPEND installed "${prefix}/${name}")
    if(DIALMETER_INSTALL_STRIP OR CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND "${DIALMETER_STRIP_TOOL}" "${folder}/${name}"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "could not strip ${folder}/${name}")
        endif()
    endif()
endforeach()
if(EXISTS "${folder}/Data.ini")
    message(STATUS "Kept: ${folder}/Data.ini")
else()
    file(INSTALL DESTINATION "${prefix}" TYPE FILE FILES "${DIALMETER_SAMPLE_INI}")
endif()
file(INSTALL DESTINATION "${prefix}" TYPE FILE FILES "${DIALMETER_ICON}")
list(APPEND installed "${prefix}/dialmeter.svg")

# The manual pages under the folder's share/man, where man looks beside each folder of PATH;
# the completions where bash and fish load a user's own, and zsh's in the folder for the
# user's fpath. The folders made inside the install's folder go again with the uninstall,
# once empty, deepest first.
set(made_folders)
function(install_into destination)
    foreach(file IN LISTS ARGN)
        file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${file}")
        get_filename_component(name "${file}" NAME)
        list(APPEND installed "${destination}/${name}")
    endforeach()
    set(installed "${installed}" PARENT_SCOPE)
endfunction()
file(GLOB pages "${DIALMETER_BUILD_DIR}/man/man*/*")
foreach(page IN LISTS pages)
    get_filename_component(section_folder "${page}" DIRECTORY)
    get_filename_component(section_folder "${section_folder}" NAME)
    install_into("${prefix}/share/man/${section_folder}" "${page}")
    list(APPEND made_folders "share/man/${section_folder}")
endforeach()
file(GLOB completions "${DIALMETER_BUILD_DIR}/completions/bash/*")
install_into("${data_home}/bash-completion/completions" ${completions})
file(GLOB completions "${DIALMETER_BUILD_DIR}/completions/fish/*")
install_into("${data_home}/fish/vendor_completions.d" ${completions})
file(GLOB completions "${DIALMETER_BUILD_DIR}/completions/zsh/*")
install_into("${prefix}/share/zsh/site-functions" ${completions})
if(completions)
    list(APPEND made_folders share/zsh/site-functions share/zsh)
endif()
if(pages)
    list(APPEND made_folders share/man)
endif()
if(made_folders)
    list(REMOVE_DUPLICATES made_folders)
    list(APPEND made_folders share)
endif()

# The entries: Exec takes the program quoted, with \, ", ` and $ escaped (the freedesktop.org
# desktop entry format), and the file's own escapes double every backslash once more; Icon is
# a plain string, its backslashes doubled, and so is TryExec.
set(program "${prefix}/dialmeter")
string(REPLACE "\\" "\\\\" quoted "${program}")
foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\${c}" quoted "${quoted}")
endforeach()
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(DIALMETER_DESKTOP_EXEC "\"${quoted}\"")
string(REPLACE "\\" "\\\\" DIALMETER_DESKTOP_ICON "${prefix}/dialmeter.svg")
string(REPLACE "\\" "\\\\" DIALMETER_DESKTOP_TRYEXEC "${program}")
file(READ "${DIALMETER_DESKTOP_TEMPLATE}" desktop_text)
string(CONFIGURE "${desktop_text}" desktop_text @ONLY)
function(desktop_entry file extra)
    message(STATUS "Installing: $ENV{DESTDIR}${file}")
    file(WRITE "$ENV{DESTDIR}${file}" "${desktop_text}${extra}")
endfunction()
set(menu_entry "${data_home}/applications/dialmeter.desktop")
desktop_entry("${menu_entry}" "")
list(APPEND installed "${menu_entry}")
set(autostart "${DIALMETER_AUTOSTART_DIR}")
if(autostart STREQUAL "")
    set(autostart "${config_home}/autostart")
endif()
if(NOT autostart STREQUAL "none")
    desktop_entry("${autostart}/dialmeter.desktop" "${DIALMETER_AUTOSTART_KEYS}")
    list(APPEND installed "${autostart}/dialmeter.desktop")
endif()

# The uninstall, with the folder and every installed file written in, each quoted for sh.
function(sh_quoted out text)
    string(REPLACE "'" "'\\''" text "${text}")
    set(${out} "'${text}'" PARENT_SCOPE)
endfunction()
sh_quoted(DIALMETER_UNINSTALL_FOLDER "${prefix}")
set(DIALMETER_UNINSTALL_FILES "")
foreach(file IN LISTS installed)
    sh_quoted(file "${file}")
    string(APPEND DIALMETER_UNINSTALL_FILES " \\\n    ${file}")
endforeach()
set(DIALMETER_UNINSTALL_FOLDERS "")
foreach(made IN LISTS made_folders)
    sh_quoted(made "${prefix}/${made}")
    string(APPEND DIALMETER_UNINSTALL_FOLDERS " \\\n    ${made}")
endforeach()
configure_file("${DIALMETER_UNINSTALL_TEMPLATE}" "${folder}/uninstall" @ONLY)
file(CHMOD "${folder}/uninstall" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
message(STATUS "Installing: ${folder}/uninstall")
