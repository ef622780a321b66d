# Run by cmake --install: the programs, stripped unless DIALMETER_INSTALL_STRIP is off and
# --strip not given, the sample Data.ini where the folder has none (a user's settings and
# stored total are never overwritten), and the autostart entry.
# The folder: --prefix when given, else the installing user's ~/.local/share/dialmeter.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(DIALMETER_PREFIX_DEFAULTED AND prefix STREQUAL DIALMETER_CONFIGURED_PREFIX)
    if("$ENV{HOME}" STREQUAL "")
        message(FATAL_ERROR "HOME is not set: give the folder with --prefix")
    endif()
    set(prefix "$ENV{HOME}/.local/share/dialmeter")
endif()
set(folder "$ENV{DESTDIR}${prefix}")
foreach(program IN LISTS DIALMETER_PROGRAMS)
    file(INSTALL DESTINATION "${folder}" TYPE PROGRAM FILES "${program}")
    if(DIALMETER_INSTALL_STRIP OR CMAKE_INSTALL_DO_STRIP)
        get_filename_component(name "${program}" NAME)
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
    file(INSTALL DESTINATION "${folder}" TYPE FILE FILES "${DIALMETER_SAMPLE_INI}")
endif()

set(autostart "${DIALMETER_AUTOSTART_DIR}")
if(autostart STREQUAL "")
    if(NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
        set(autostart "$ENV{XDG_CONFIG_HOME}/autostart")
    else()
        set(autostart "$ENV{HOME}/.config/autostart")
    endif()
endif()
set(entry_file "")
if(NOT autostart STREQUAL "none")
    set(entry_file "${autostart}/dialmeter.desktop")
endif()

# The uninstall script, with the folder and the entry written in, each quoted for sh.
function(sh_quoted out text)
    string(REPLACE "'" "'\\''" text "${text}")
    set(${out} "'${text}'" PARENT_SCOPE)
endfunction()
sh_quoted(DIALMETER_UNINSTALL_FOLDER "${prefix}")
sh_quoted(DIALMETER_UNINSTALL_ENTRY "${entry_file}")
configure_file("${DIALMETER_UNINSTALL_TEMPLATE}" "${folder}/uninstall" @ONLY)
file(CHMOD "${folder}/uninstall" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
message(STATUS "Installing: ${folder}/uninstall")

if(entry_file STREQUAL "")
    return()
endif()
# Exec takes the program quoted, with \, ", ` and $ escaped (the freedesktop.org desktop entry format).
set(program "${prefix}/dialmeter")
string(REPLACE "\\" "\\\\" quoted "${program}")
foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\${c}" quoted "${quoted}")
endforeach()
# The desktop file's own escapes double every backslash once more.
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(entry "[Desktop Entry]
Type=Application
Name=dialmeter
Comment=Shows the charge of the dial-up connection while it is up
Exec=\"${quoted}\"
Path=${prefix}
Terminal=false
StartupNotify=false
X-GNOME-Autostart-enabled=true
")
message(STATUS "Installing: $ENV{DESTDIR}${entry_file}")
file(WRITE "$ENV{DESTDIR}${entry_file}" "${entry}")
