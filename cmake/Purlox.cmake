# Shared helpers for the project's targets.

# Our own code compiles without warnings, and what ships is hardened
# (PURLOX_HARDENING, set in the top-level CMakeLists.txt).
function(purlox_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror ${PURLOX_HARDENING})
endfunction()

function(purlox_test_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# purlox_library(<name> [SOURCES <files>...] [EXCLUDE <files>...] [DEPS <targets>...])
# A static library made of every .cpp/.h/.ui in the calling folder, so adding a
# file never needs a CMake edit. Files named *_main.cpp or main.cpp are left out
# (they belong to executables), and so are the EXCLUDE files (full paths);
# SOURCES names the files instead of the whole folder.
function(purlox_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
    if(ARG_SOURCES)
        set(_src ${ARG_SOURCES})
    else()
        file(GLOB _src CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    endif()
    list(FILTER _src EXCLUDE REGEX "(/main\\.cpp|_main\\.cpp)$")
    if(ARG_EXCLUDE)
        list(REMOVE_ITEM _src ${ARG_EXCLUDE})
    endif()
    set(_cpp ${_src})
    list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
    if(NOT _cpp)
        # A folder that holds no code yet still gives a target to link against.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
    purlox_warnings(${name})
endfunction()

# purlox_add_tests(<area> LIBS <targets>... [HELPERS <files>...]
#                  [THREADED <test names>...])
# One GoogleTest executable per *_test.cpp of the calling folder, registered
# with CTest under the label <area>; the folder's *_helper files and the
# HELPERS files (shared ones, from tests/support) are built into each. Widget
# tests run on the offscreen platform. The THREADED ones (file names without
# .cpp: walker_test) test code that runs on several threads: their tests also
# carry the label "threads", and the target thread_tests builds them, which is
# how the ThreadSanitizer run finds them.
function(purlox_add_tests area)
    cmake_parse_arguments(ARG "" "" "LIBS;HELPERS;THREADED" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp
                                         ${CMAKE_CURRENT_SOURCE_DIR}/*_helper.h)
    list(APPEND _helpers ${ARG_HELPERS})
    foreach(_t ${_tests})
        get_filename_component(_n ${_t} NAME_WE)
        set(_exe ${area}_${_n})
        add_executable(${_exe} ${_t} ${_helpers})
        target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
        target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
        target_compile_definitions(${_exe} PRIVATE
            PURLOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
            PURLOX_BINARY_DIR="${PROJECT_BINARY_DIR}")
        purlox_test_warnings(${_exe})
        # A list value cannot pass through gtest_discover_tests' PROPERTIES
        # (only its first item arrives), so the sanitizer options reach the
        # test through an env wrapper that runs it, discovery included. The
        # slow unwinder gives the full allocation stacks the suppressions
        # match by function name (about a third more time for the ASan run).
        set_property(TARGET ${_exe} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0")
        gtest_discover_tests(${_exe}
            DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS ${area}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                       TIMEOUT 600)
        if(_n IN_LIST ARG_THREADED)
            purlox_label_threaded(${_exe} ${area})
        endif()
    endforeach()
    foreach(_name ${ARG_THREADED})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_name}.cpp)
            message(FATAL_ERROR "THREADED names ${_name}, which is no test file here")
        endif()
    endforeach()
endfunction()

# The discovered tests are known only when CTest reads the discovery's
# output, so the label is set by one more CTest include that runs after it
# (a list cannot pass through gtest_discover_tests' PROPERTIES).
function(purlox_label_threaded exe area)
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_threads.cmake)
    file(WRITE ${_file}
        "if(DEFINED ${exe}_TESTS)\n"
        "    set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS \"${area};threads\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
    if(NOT TARGET thread_tests)
        add_custom_target(thread_tests)
    endif()
    add_dependencies(thread_tests ${exe})
endfunction()
