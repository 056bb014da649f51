# Build helpers shared by every folder.
#
# Precompiled headers (ZRM_PCH, on by default): each library builds its own
# from the Qt and standard headers most of its files include (set next to
# the library, zrm_precompile), and every test program of a folder reuses
# one header built for that folder (QtTest and the Qt modules below it).
# Headers of our own never go into them, so adding or changing a file
# rebuilds no more than it would without. A source whose compile options
# differ from its target's (COMPILE_OPTIONS source property, such as
# -ffp-contract=off) is left out of the shared header automatically; to
# leave out any other file, set its SKIP_PRECOMPILE_HEADERS source property.
option(ZRM_PCH "Build with precompiled headers" ON)

# zrm_precompile(<target> <headers...>)
#   The library's precompiled header, when ZRM_PCH is on.
function(zrm_precompile target)
    get_target_property(type ${target} TYPE)
    if(ZRM_PCH AND NOT type STREQUAL "INTERFACE_LIBRARY")
        target_precompile_headers(${target} PRIVATE ${ARGN})
        zrm_defer_pch_check()
    endif()
endfunction()

# Sources whose own compile options differ from their target's take no
# precompiled header (a header built with other options is refused). The
# check runs once at the end of the folder, after every source property of
# the folder is set.
function(zrm_defer_pch_check)
    get_property(deferred DIRECTORY PROPERTY ZRM_PCH_CHECK_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY ZRM_PCH_CHECK_DEFERRED ON)
        cmake_language(DEFER CALL zrm_skip_pch_for_special_sources)
    endif()
endfunction()

function(zrm_skip_pch_for_special_sources)
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        foreach(src IN LISTS sources)
            get_source_file_property(options "${src}" COMPILE_OPTIONS)
            if(options)
                set_source_files_properties("${src}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endforeach()
endfunction()

# Unity builds (ZRM_UNITY, on by default): each library compiles its sources
# in batches of ZRM_UNITY_BATCH_SIZE files, so the headers every file of a
# batch includes are parsed once per batch. A file with compile options of
# its own is compiled alone (CMake leaves it out of the batches); file-local
# names must therefore be unique within a library, and a file that cannot
# share a batch sets SKIP_UNITY_BUILD_INCLUSION.
option(ZRM_UNITY "Compile each library's sources in batches" ON)
set(ZRM_UNITY_BATCH_SIZE 16 CACHE STRING "Most sources compiled together in one batch")

function(zrm_unity target)
    if(ZRM_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                              UNITY_BUILD_BATCH_SIZE ${ZRM_UNITY_BATCH_SIZE})
    endif()
endfunction()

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
        zrm_unity(${target})
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${include_dirs})
        target_link_libraries(${target} PUBLIC ${ARG_LINK})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${include_dirs})
        target_link_libraries(${target} INTERFACE ${ARG_LINK})
    endif()
endfunction()

# The wall-time limit of one test program. Waits inside the tests are bound
# by conditions with generous limits; this only ends a program that hangs,
# so it leaves room for a sanitizer build on a small, busy machine (the
# longest page tests take some 80 s under ASan+UBSan on an idle 8-core
# machine and over 300 s beside a parallel build).
set(ZRM_TEST_TIMEOUT 900 CACHE STRING "Seconds a test program may run before CTest ends it")

# One program per test folder (ZRM_TEST_MERGED, on by default): the topics
# of a folder are compiled into <folder>_tests, which runs the topic its
# first argument names (tests/TestMain.h), so a folder's programs are
# linked, and their sources scanned by moc, once instead of once per topic.
# Each topic still runs as a process of its own under its own CTest name.
# Off, every topic is a program of its own, <folder>_tst_<topic> (the TSan
# run builds only its threaded topics that way).
option(ZRM_TEST_MERGED "Build the topics of each test folder into one program" ON)

# Only the topics whose CTest test carries this label (ZRM_TEST_LABEL, empty
# for all) go into the folder's program; the folder's other tests are
# registered disabled. CI's TSan run builds its threaded topics so
# (-DZRM_TEST_LABEL=tsan): one program per folder, its topics in unity
# batches, linked once, where a program per topic linked the instrumented
# libraries some forty times. Labels are set after zrm_add_tests, so the
# choice is made at the end of the folder, and the links and dependencies a
# topic names (zrm_topic_link, zrm_topic_dependencies) are added then, for
# the chosen topics only.
set(ZRM_TEST_LABEL "" CACHE STRING "Build only the test topics with this CTest label (empty: all)")

# The tests' own code (test files, their support libraries and main) is
# compiled without optimisation: it is mostly calls into the libraries,
# which keep the build type's flags, and optimising it took half the time
# of building the tests for no measurable gain in running them. Empty
# keeps the build type's flags for the tests too.
set(ZRM_TEST_OPTIMIZE "-O0" CACHE STRING "Optimisation flag of the tests' own code (empty: the build type's)")

# In a build with the fuzz targets, the libraries carry libFuzzer's
# coverage instrumentation; the tests' own code is never fuzzed and goes
# without it (a test batch compiled in up to a quarter less time, into
# objects 40% smaller).
set(ZRM_TEST_OPTIONS ${ZRM_TEST_OPTIMIZE})
if(ZRM_FUZZ)
    list(APPEND ZRM_TEST_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()

# zrm_add_tests(LINK <targets...> [SUPPORT <sources...>] [LABELS <labels...>])
#   A QtTest topic per tst_<topic>.cpp in the calling folder, each
#   registered with CTest as <folder>.<topic>. SUPPORT sources (fixtures,
#   recording loggers) are built once into a small library linked to all.
#   What one topic needs beyond that is given with zrm_topic_definitions,
#   zrm_topic_link and zrm_topic_dependencies.
function(zrm_add_tests)
    cmake_parse_arguments(ARG "" "" "LINK;SUPPORT;LABELS" ${ARGN})
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    set(link ${ARG_LINK} Qt5::Test)
    if(ARG_SUPPORT)
        set(support_target "zrm_test_support_${folder}")
        add_library(${support_target} STATIC ${ARG_SUPPORT})
        zrm_unity(${support_target})
        target_compile_options(${support_target} PRIVATE ${ZRM_TEST_OPTIONS})
        target_include_directories(${support_target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${support_target} PUBLIC ${link})
        list(APPEND link ${support_target})
    endif()
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    if(ZRM_TEST_MERGED AND ZRM_TEST_LABEL)
        # Before the precompiled-header check (deferred below), which must
        # see the chosen sources.
        set_property(DIRECTORY PROPERTY ZRM_TEST_SOURCES "${tests}")
        cmake_language(DEFER CALL zrm_select_labelled_topics)
    endif()
    if(ZRM_TEST_OWN_NETWORK)
        cmake_language(DEFER CALL zrm_drop_port_turns)
    endif()
    # ZRM_FINDTESTDATA (tests/TestMain.h) finds test data from it.
    set(definitions "ZRM_SOURCE_ROOT=\"${PROJECT_SOURCE_DIR}\"")
    set(options ${ZRM_TEST_OPTIONS})
    if(ZRM_TEST_MERGED)
        list(APPEND definitions ZRM_TEST_MERGED)
        if(ZRM_UNITY)
            # A test class with a member of a file-local type is fine in its
            # own file; GCC warns once the file is included into a batch.
            list(APPEND options $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        endif()
    endif()
    if(ZRM_PCH)
        # One precompiled header for the folder's test programs, built by a
        # small object library with the same usage requirements.
        set(pch_target "zrm_test_pch_${folder}")
        set(anchor "${CMAKE_CURRENT_BINARY_DIR}/${pch_target}.cpp")
        file(CONFIGURE OUTPUT "${anchor}" CONTENT "// Builds the test programs' precompiled header.\n")
        add_library(${pch_target} OBJECT "${anchor}")
        target_link_libraries(${pch_target} PRIVATE ${link})
        target_compile_definitions(${pch_target} PRIVATE ${definitions})
        target_compile_options(${pch_target} PRIVATE ${options})
        target_precompile_headers(${pch_target} PRIVATE <QtTest> <QObject> <QString> <QByteArray>
                                  <QStringList> <QVariant> <QSignalSpy> <QTemporaryDir> <memory>
                                  <vector> <string> <mutex> <atomic>)
        zrm_defer_pch_check()
    endif()
    if(NOT TARGET zrm_test_main)
        add_library(zrm_test_main OBJECT "${PROJECT_SOURCE_DIR}/tests/TestMain.cpp")
        target_link_libraries(zrm_test_main PRIVATE Qt5::Test)
        set_target_properties(zrm_test_main PROPERTIES AUTOMOC OFF)
        target_compile_options(zrm_test_main PRIVATE ${ZRM_TEST_OPTIONS})
        target_compile_definitions(zrm_test_main PRIVATE ${definitions})
    endif()
    if(ZRM_TEST_MERGED AND ZRM_TEST_LABEL)
        # The chosen topics' sources are added at the end of the folder.
        zrm_add_test_program(${folder}_tests "")
    elseif(ZRM_TEST_MERGED)
        zrm_add_test_program(${folder}_tests "${tests}")
        zrm_unity_tests(${folder}_tests "${tests}")
    endif()
    foreach(src IN LISTS tests)
        get_filename_component(name "${src}" NAME_WE)
        string(REGEX REPLACE "^tst_" "" topic "${name}")
        if(NOT ZRM_TEST_MERGED)
            zrm_add_test_program(${folder}_${name} "${src}")
        endif()
        zrm_topic_command(${topic} command)
        add_test(NAME ${folder}.${topic} COMMAND ${command})
        # Each program gets a scratch home and temporary folder of its own:
        # file locations read HOME during static initialisation, so it must
        # be set before the program starts, and no test may touch the
        # developer's own data folders.
        set(scratch "${CMAKE_CURRENT_BINARY_DIR}/scratch/${topic}")
        file(MAKE_DIRECTORY "${scratch}/home" "${scratch}/tmp")
        # Allocations are unwound the fast way (frame pointers): a stack
        # then ends at the first frame in Qt, whose libraries have none, but
        # every frame of ours above it is there. Tests whose leaks at exit
        # are Qt Quick's own caches unwind the slow way instead, so that the
        # named callers of tests/lsan.supp are seen (zrm_slow_unwind_tests);
        # a suppression by Qt library would hide every leak of ours made
        # below a Qt frame, as most are (app.leakcheck proves it does not).
        set_tests_properties(${folder}.${topic} PROPERTIES
            TIMEOUT ${ZRM_TEST_TIMEOUT}
            LABELS "${folder};${ARG_LABELS}"
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;HOME=${scratch}/home;TMPDIR=${scratch}/tmp;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:history_size=7:ignore_noninstrumented_modules=1"
            ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=unset:;XDG_CONFIG_HOME=unset:;XDG_CACHE_HOME=unset:")
    endforeach()
endfunction()

# One test program of the calling folder from the given sources, linked and
# given the precompiled header as zrm_add_tests set up (its variables link,
# definitions and pch_target).
macro(zrm_add_test_program exe sources)
    add_executable(${exe} ${sources})
    target_link_libraries(${exe} PRIVATE ${link} zrm_test_main)
    target_include_directories(${exe} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${exe} PRIVATE ${definitions})
    target_compile_options(${exe} PRIVATE ${options})
    if(ZRM_PCH)
        target_precompile_headers(${exe} REUSE_FROM ${pch_target})
        # A test includes its own moc output, so the generated
        # mocs_compilation.cpp is empty; with the header it would take a
        # second per program to compile nothing.
        set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${exe}_autogen/mocs_compilation.cpp"
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endmacro()

# A folder's test program compiles its topics in batches (with ZRM_UNITY)
# of ZRM_TEST_UNITY_BATCH_SIZE files. A test file's code sits in namespace
# ZRM_TOPIC (tests/TestMain.h), which each file of a batch gets a name of
# its own for, so file-local names of two topics never meet; a file without
# that namespace, or with compile definitions of its own, is compiled alone.
set(ZRM_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Most test files compiled together in one batch")

function(zrm_unity_tests exe sources)
    if(NOT ZRM_UNITY)
        return()
    endif()
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZRM_TEST_UNITY_BATCH_SIZE}
                          UNITY_BUILD_UNIQUE_ID ZRM_TOPIC)
    foreach(src IN LISTS sources)
        file(STRINGS "${src}" opened REGEX "^namespace ZRM_TOPIC$")
        if(NOT opened)
            set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# With ZRM_TEST_LABEL: at the end of a test folder, its program gets the
# sources of the topics whose test carries the label, and their links and
# dependencies; every other test of the folder is disabled.
function(zrm_select_labelled_topics)
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    get_property(sources DIRECTORY PROPERTY ZRM_TEST_SOURCES)
    set(chosen "")
    foreach(src IN LISTS sources)
        get_filename_component(name "${src}" NAME_WE)
        string(REGEX REPLACE "^tst_" "" topic "${name}")
        get_test_property(${folder}.${topic} LABELS labels)
        if(labels AND "${ZRM_TEST_LABEL}" IN_LIST labels)
            list(APPEND chosen "${src}")
            get_property(link DIRECTORY PROPERTY ZRM_TOPIC_LINK_${topic})
            if(link)
                target_link_libraries(${folder}_tests PRIVATE ${link})
            endif()
            get_property(dependencies DIRECTORY PROPERTY ZRM_TOPIC_DEPENDENCIES_${topic})
            if(dependencies)
                add_dependencies(${folder}_tests ${dependencies})
            endif()
        endif()
    endforeach()
    get_property(names DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS names)
        get_test_property(${test} LABELS labels)
        if(NOT labels OR NOT "${ZRM_TEST_LABEL}" IN_LIST labels)
            set_tests_properties(${test} PROPERTIES DISABLED ON)
        endif()
    endforeach()
    if(NOT chosen)
        # Nothing of the folder is built; its program is left out of "all".
        file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${folder}_tests_none.cpp"
            CONTENT "// No topic of this folder carries the label ${ZRM_TEST_LABEL}.\n")
        target_sources(${folder}_tests PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${folder}_tests_none.cpp")
        set_target_properties(${folder}_tests PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    target_sources(${folder}_tests PRIVATE ${chosen})
    zrm_unity_tests(${folder}_tests "${chosen}")
endfunction()

# zrm_topic_target(<topic> <out-var>)
#   The program that holds a topic of the calling test folder.
function(zrm_topic_target topic out)
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    if(ZRM_TEST_MERGED)
        set(${out} ${folder}_tests PARENT_SCOPE)
    else()
        set(${out} ${folder}_tst_${topic} PARENT_SCOPE)
    endif()
endfunction()

# zrm_topic_command(<topic> <out-var>)
#   The command that runs a topic of the calling test folder (in a network
#   namespace of its own with ZRM_TEST_OWN_NETWORK).
function(zrm_topic_command topic out)
    zrm_topic_target(${topic} exe)
    set(command $<TARGET_FILE:${exe}>)
    if(ZRM_TEST_MERGED)
        list(APPEND command ${topic})
    endif()
    if(ZRM_TEST_OWN_NETWORK)
        list(PREPEND command "${PROJECT_SOURCE_DIR}/tests/own-network.sh")
    endif()
    set(${out} ${command} PARENT_SCOPE)
endfunction()

# zrm_topic_definitions(<topic> <definitions...>)
#   Compile definitions of one topic's source only.
function(zrm_topic_definitions topic)
    set_property(SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/tst_${topic}.cpp" APPEND PROPERTY
                 COMPILE_DEFINITIONS ${ARGN})
endfunction()

# zrm_topic_link(<topic> <targets...>)
#   Libraries a topic needs beyond the folder's.
function(zrm_topic_link topic)
    if(ZRM_TEST_MERGED AND ZRM_TEST_LABEL)
        set_property(DIRECTORY APPEND PROPERTY ZRM_TOPIC_LINK_${topic} ${ARGN})
        return()
    endif()
    zrm_topic_target(${topic} exe)
    target_link_libraries(${exe} PRIVATE ${ARGN})
endfunction()

# zrm_topic_dependencies(<topic> <targets...>)
#   Targets (child programs a topic runs) built before the topic's program.
function(zrm_topic_dependencies topic)
    if(ZRM_TEST_MERGED AND ZRM_TEST_LABEL)
        set_property(DIRECTORY APPEND PROPERTY ZRM_TOPIC_DEPENDENCIES_${topic} ${ARGN})
        return()
    endif()
    zrm_topic_target(${topic} exe)
    add_dependencies(${exe} ${ARGN})
endfunction()

# Tests that bind the product's fixed ports say so with RESOURCE_LOCK
# tbnet_ports and take turns. With ZRM_TEST_OWN_NETWORK each test program
# runs in a network namespace of its own (tests/own-network.sh), where no
# other test holds those ports, so the turns are dropped at the end of each
# test folder and those tests run in parallel with the rest. Each of them
# runs a whole unit core (and mostly the application) in process and keeps
# about two cores busy, so CTest counts it as two of its parallel jobs.
option(ZRM_TEST_OWN_NETWORK "Run each test program in a network namespace of its own" ON)

function(zrm_drop_port_turns)
    get_property(names DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS names)
        get_test_property(${test} RESOURCE_LOCK locks)
        if(locks AND "tbnet_ports" IN_LIST locks)
            list(REMOVE_ITEM locks tbnet_ports)
            set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}")
            get_test_property(${test} PROCESSORS processors)
            if(NOT processors)
                set_tests_properties(${test} PROPERTIES PROCESSORS 2)
            endif()
        endif()
    endforeach()
endfunction()

# zrm_slow_unwind_tests(<test names...>)
#   Under ASan, unwinds each allocation the slow way (DWARF), for tests that
#   leave Qt Quick's image and pop-up caches behind at exit: those are
#   allocated inside Qt, so only a full stack reaches the Qt callers that
#   tests/lsan.supp names. Unwinding is most of these tests' CPU (two
#   thirds of the Manage page test's), and it grows with the frames kept:
#   8 still reach every suppressed caller (the deepest, an image node's
#   QQuickImage::updatePaintNode, lies 7 frames below the allocation) and
#   cost about a quarter less than 12 (CPU seconds under ASan+UBSan, 12
#   frames and 8: shell pages 179 and 130). A test whose leaks at exit are
#   all suppressed without Qt's callers stays fast: check with
#   LSAN_OPTIONS=suppressions=tests/lsan.supp that it passes so.
#   The tests not on these lists unwind the fast way, so their stacks end
#   at the first frame inside Qt: of tests/lsan.supp only a whole-module
#   entry (leak:libqoffscreen.so) can match their leaks, never an entry
#   naming a Qt function.
set(ZRM_SLOW_UNWIND_FRAMES 8)
function(zrm_slow_unwind_tests)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION
        "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:fast_unwind_on_malloc=0:malloc_context_size=${ZRM_SLOW_UNWIND_FRAMES}")
endfunction()

# zrm_minimal_fonts_tests()
#   Every test of the calling folder registered so far sees only the fonts
#   of a fresh minimal Debian 12 machine after scripts/setup.sh, whatever
#   this machine holds: the Liberation faces, with the generic sans-serif
#   family resolving to Liberation Mono (tests/fonts/fonts.conf). A layout
#   check of a page then measures the application's own font, and fails
#   where a text is left to the generic family. The folders whose tests
#   show the application's QML call it after their last test.
function(zrm_minimal_fonts_tests)
    get_property(tests DIRECTORY PROPERTY TESTS)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT_MODIFICATION
        "FONTCONFIG_FILE=set:${PROJECT_SOURCE_DIR}/tests/fonts/fonts.conf")
endfunction()

# zrm_tsan_tests(<test names...>)
#   Marks threaded tests (by CTest name) to run again under ThreadSanitizer
#   in CI; .ci/run builds only their programs.
function(zrm_tsan_tests)
    foreach(test IN LISTS ARGN)
        set_property(TEST ${test} APPEND PROPERTY LABELS tsan)
    endforeach()
endfunction()
