# Build helpers shared by every folder.
#
# zrm_add_library(<target> DIRS <folders...> [LINK <targets...>] [EXCLUDE <regex...>])
#   One static library from every .cpp/.h below the named folders. A folder
#   without sources yet still yields a target (an INTERFACE one), so the layer
#   links stay in place while a layer is being built up.
function(zrm_add_library target)
    cmake_parse_arguments(ARG "" "" "DIRS;LINK;EXCLUDE" ${ARGN})
    set(sources "")
    set(include_dirs "")
    foreach(dir IN LISTS ARG_DIRS)
        list(APPEND include_dirs "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc")
        list(APPEND sources ${found})
    endforeach()
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    set(has_cpp FALSE)
    foreach(s IN LISTS sources)
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(has_cpp)
        # moc reruns only when a file of its last scan changed, so a header
        # added later would never be scanned: list the sources in a header
        # that is rewritten whenever the glob finds a different set.
        string(REPLACE ";" "\n// " listing "${sources}")
        set(listing_header "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h")
        file(CONFIGURE OUTPUT "${listing_header}"
            CONTENT "// Sources of ${target}, for moc's dependency scan.\n// ${listing}\n" @ONLY)
        list(APPEND sources "${listing_header}")
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${include_dirs})
        target_link_libraries(${target} PUBLIC ${ARG_LINK})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${include_dirs})
        target_link_libraries(${target} INTERFACE ${ARG_LINK})
    endif()
endfunction()

# zrm_add_tests(LINK <targets...> [SUPPORT <sources...>] [LABELS <labels...>])
#   One QtTest program per tst_<topic>.cpp in the calling folder, each
#   registered with CTest as <folder>.<topic>. SUPPORT sources (fixtures,
#   recording loggers) are built once into a small library linked to all.
function(zrm_add_tests)
    cmake_parse_arguments(ARG "" "" "LINK;SUPPORT;LABELS" ${ARGN})
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    set(link ${ARG_LINK} Qt5::Test)
    if(ARG_SUPPORT)
        set(support_target "zrm_test_support_${folder}")
        add_library(${support_target} STATIC ${ARG_SUPPORT})
        target_include_directories(${support_target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${support_target} PUBLIC ${link})
        list(APPEND link ${support_target})
    endif()
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    foreach(src IN LISTS tests)
        get_filename_component(name "${src}" NAME_WE)
        string(REGEX REPLACE "^tst_" "" topic "${name}")
        set(exe "${folder}_${name}")
        add_executable(${exe} ${src})
        target_link_libraries(${exe} PRIVATE ${link})
        # Each program gets a scratch home and temporary folder of its own:
        # file locations read HOME during static initialisation, so it must
        # be set before the program starts, and no test may touch the
        # developer's own data folders.
        set(scratch "${CMAKE_CURRENT_BINARY_DIR}/scratch/${topic}")
        file(MAKE_DIRECTORY "${scratch}/home" "${scratch}/tmp")
        add_test(NAME ${folder}.${topic} COMMAND ${exe})
        set_tests_properties(${folder}.${topic} PROPERTIES
            TIMEOUT 300
            LABELS "${folder};${ARG_LABELS}"
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;HOME=${scratch}/home;TMPDIR=${scratch}/tmp;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:fast_unwind_on_malloc=0;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:history_size=7:ignore_noninstrumented_modules=1"
            ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=unset:;XDG_CONFIG_HOME=unset:;XDG_CACHE_HOME=unset:")
    endforeach()
endfunction()

# zrm_tsan_tests(<test names...>)
#   Marks threaded tests (by CTest name) to run again under ThreadSanitizer
#   in CI; .ci/run builds only their programs.
function(zrm_tsan_tests)
    foreach(test IN LISTS ARGN)
        set_property(TEST ${test} APPEND PROPERTY LABELS tsan)
    endforeach()
endfunction()
