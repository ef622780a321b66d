# Helpers shared by the build's folders.

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(dialmeter_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# dialmeter_test(NAME SOURCES ... [LIBS ...]): a GoogleTest executable whose tests CTest runs.
function(dialmeter_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    if(CMAKE_CROSSCOMPILING)
        target_link_options(${name} PRIVATE -static)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
endfunction()

# dialmeter_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark executable.
function(dialmeter_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# dialmeter_fuzz(NAME SOURCES ... [LIBS ...]): a libFuzzer target.
function(dialmeter_fuzz name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# dialmeter_layer(FOLDER [USES FOLDER...] [LINKS TARGET...]): the library dialmeter_FOLDER of
# src/FOLDER, linking the libraries of the folders it uses (and what they use) and nothing else.
# Its files may include those folders' headers and their own; dialmeter_check_layers() makes
# the build fail on any other.
function(dialmeter_layer folder)
    cmake_parse_arguments(L "" "" "USES;LINKS" ${ARGN})
    set(target dialmeter_${folder})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    set(allowed ${folder})
    foreach(used IN LISTS L_USES)
        get_property(below GLOBAL PROPERTY dialmeter_layer_${used})
        if(NOT below)
            message(FATAL_ERROR "src/${folder} uses src/${used}, which is not a layer yet")
        endif()
        list(APPEND allowed ${below})
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    set_property(GLOBAL PROPERTY dialmeter_layer_${folder} ${allowed})
    list(JOIN allowed "+" joined)
    set_property(GLOBAL APPEND PROPERTY dialmeter_layers "${folder}:${joined}")
    list(TRANSFORM L_USES PREPEND dialmeter_)
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${L_USES} ${L_LINKS})
        # The tick's multiply and add must round separately, never fused into one FMA.
        target_compile_options(${target} PRIVATE -ffp-contract=off)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${L_USES} ${L_LINKS})
    endif()
endfunction()

# The build step that holds every layer of the current folder to what it links.
function(dialmeter_check_layers)
    get_property(layers GLOBAL PROPERTY dialmeter_layers)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layers.checked)
    string(REPLACE ";" "," layers "${layers}")
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DROOT=${CMAKE_CURRENT_SOURCE_DIR}" "-DLAYERS=${layers}"
                -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
        COMMENT "Checking that each folder of src/ includes only the folders it links"
        VERBATIM)
    add_custom_target(layers ALL DEPENDS ${stamp})
endfunction()
