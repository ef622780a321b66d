# Run by cmake --install: the programs, stripped unless DIALMETER_INSTALL_STRIP is off and
# --strip not given, the sample Data.ini where the folder has none (a user's settings and
# stored total are never overwritten), and the autostart entry.
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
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
if(autostart STREQUAL "none")
    return()
endif()
# Exec takes the program quoted, with \, ", ` and $ escaped (the freedesktop.org desktop entry format).
set(program "${CMAKE_INSTALL_PREFIX}/dialmeter")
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
Path=${CMAKE_INSTALL_PREFIX}
Terminal=false
StartupNotify=false
X-GNOME-Autostart-enabled=true
")
message(STATUS "Installing: $ENV{DESTDIR}${autostart}/dialmeter.desktop")
file(WRITE "$ENV{DESTDIR}${autostart}/dialmeter.desktop" "${entry}")
