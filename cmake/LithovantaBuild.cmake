# Compiler settings shared by every target, and the helpers that declare
# libraries, tests and benchmarks so that each folder's CMakeLists stays short.

add_library(lv_build_flags INTERFACE)
target_compile_options(lv_build_flags INTERFACE
  -Wall -Wextra
  # Pixel kernels and colour maths must give the same bits on every build:
  # no fused multiply-add contraction and never fast-math.
  -ffp-contract=off -fno-fast-math)
# Qt's lower-case keyword macros (emit, slots, signals) would rewrite our own
# names (Signal::emit); Qt code spells them Q_EMIT, Q_SLOTS, Q_SIGNALS.
target_compile_definitions(lv_build_flags INTERFACE QT_NO_KEYWORDS)
if(LV_WERROR)
  target_compile_options(lv_build_flags INTERFACE -Werror)
endif()
if(LV_FUZZ)
  # The fuzzers report what the sanitizers find, so they are built in the
  # sanitizer build, beside the tests. Only the libraries they link carry
  # libFuzzer's coverage (fuzz/CMakeLists.txt).
  set(LV_SANITIZE ON)
endif()
if(LV_SANITIZE)
  target_compile_options(lv_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(lv_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(LV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang 14 fails on some coroutines that carry UBSan's function-type check
  # ("Cannot represent a difference across sections"): with the coverage
  # counters of the fuzz build, and in position-independent code (the widgets
  # library, whose dialogs are awaited as coroutines). The check is left out
  # for clang; every other undefined-behaviour check stays.
  target_compile_options(lv_build_flags INTERFACE -fno-sanitize=function)
endif()

# CI links every test suite, benchmark and fuzzer, most of them twice (GCC,
# and clang with the sanitizers). mold links them in a sixth to an eighth of
# lld's processor time (lithovanta 0.15 s against 1.3 s; a sanitizer test
# host 0.4 s against 2.9 s), and lld in about a third of GNU ld's (a test
# suite with the sanitizers' line tables: 1.7 s against 4.5 s). Both
# compilers take either; the first one installed is used.
option(LV_USE_LLD "Link with mold, else lld, when one is installed" ON)
if(LV_USE_LLD)
  find_program(LV_MOLD ld.mold)
  find_program(LV_LLD ld.lld)
  if(LV_MOLD)
    add_link_options(-fuse-ld=mold)
  elseif(LV_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# moc reads through every header a Qt class's header includes, Qt's and the
# standard library's among them, only to learn macros it does not need: for
# the widgets library that was 80 s of processor time before any of it could
# compile, in every build. With LV_MOC_OWN_HEADERS (the default) moc is given
# only the project's own include folders (cmake/moc-own-headers.sh.in); the
# code it writes came out the same for every class of both of CI's builds.
# Turn it off if a class ever needs a Qt macro expanded before moc reads it.
option(LV_MOC_OWN_HEADERS "Run moc with the project's own include folders only" ON)
function(lv_own_moc_everywhere)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  if(NOT moc)
    return()
  endif()
  set(LV_MOC ${moc})
  set(wrapper ${PROJECT_BINARY_DIR}/moc-own-headers.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-own-headers.sh.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
  endwhile()
endfunction()
if(LV_MOC_OWN_HEADERS)
  # Once every folder has declared its targets.
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lv_own_moc_everywhere)
endif()

# Unity builds (-DLV_UNITY=ON; scripts/test turns it on for both of CI's
# builds, where it halves the compile time): each library and test suite
# compiles its sources in batches of LV_UNITY_BATCH_SIZE files, so that the
# headers they share (Qt, gtest, nlohmann/json, our own) are compiled once
# per batch rather than once per file. A file that forgets an include may
# compile in a batch thanks to the file before it: scripts/check-includes
# compiles the files a change touched alone (CI runs it on the GCC build),
# and builds without LV_UNITY (the default) compile every file alone.
# -DLV_UNITY_TESTS=ON batches the test suites only. Sources with options of
# their own (the kernels) are compiled alone by CMake.
# In a batch, the file-local names of its files (anonymous namespaces,
# statics, using-declarations) meet: two files of one target that both define
# a helper `indexOf` no longer compile. Rename one of them, or, where the
# names belong where they are, keep the file out of the batches in its
# folder's CMakeLists.txt:
#   set_source_files_properties(X.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# scripts/check-unity finds every such clash without a build (DEVELOPERS.md).
option(LV_UNITY "Compile each library and test suite in batches of files (unity build)" OFF)
option(LV_UNITY_TESTS "Compile each test suite in batches of files (unity build)" OFF)
set(LV_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch in a unity build")
function(lv_unity_build target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  if(LV_UNITY OR (ARG_TEST AND LV_UNITY_TESTS))
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LV_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC takes a .cpp that a batch includes for a header, and warns when
      # a coroutine's frame there holds a type of the file's anonymous
      # namespace, as it would for a header shared by several files. A
      # batch's files are compiled once; builds file by file keep the warning.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The sanitizer build's tests and fuzzers spend their time in a few libraries:
# the pixel loops, the codecs, project store and PSD reader that convert,
# compress and check whole layers, the importers that turn PSD and camera raw
# files into documents, and the model and session every package the project
# fuzzer reads goes through (at -O0 the store's suite took three times as
# long, the PSD and project fuzzers ran a third to a tenth as many inputs, and
# the importers' fuzzers about three quarters). The rest of the code (the
# widgets, the window, the canvas) is what costs the compiler most, Qt's
# templates above all, and clang with the sanitizers compiles it in about half
# the processor time at -O0 as at -O1. CI's sanitizer folder
# (scripts/build-folders.sh) gives LV_LIBRARY_OPTIMISATION=-O0 to every
# library but those in LV_OPTIMISED_LIBRARIES, which keep the folder's flags.
# Empty: every library keeps the build's flags.
set(LV_LIBRARY_OPTIMISATION "" CACHE STRING "Optimisation flag for the libraries not in LV_OPTIMISED_LIBRARIES (e.g. -O0); empty: the build's")
set(LV_OPTIMISED_LIBRARIES "lv_kernels;lv_gfx;lv_codec;lv_project;lv_psd;lv_model;lv_session;lv_import;lv_paint_engine" CACHE STRING "Libraries that keep the build's optimisation when LV_LIBRARY_OPTIMISATION is set")

# lv_add_library(<name> [QT] DEPS <targets...> [PRIVATE_DEPS ...] [SOURCES ...])
# Builds every .cpp of the current folder (recursively, unless SOURCES are
# given) into a static library whose include root is src/. QT turns on moc.
function(lv_add_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;PRIVATE_DEPS;SOURCES;PCH" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE lv_build_flags ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC lv_build_flags ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(LV_LIBRARY_OPTIMISATION AND NOT name IN_LIST LV_OPTIMISED_LIBRARIES)
    target_compile_options(${name} PRIVATE ${LV_LIBRARY_OPTIMISATION})
  endif()
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  lv_unity_build(${name})
  lv_private_headers(${name})
  if(ARG_PCH AND LV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # At the end of the folder, once its CMakeLists has set the sources' own options.
    # (EVAL: a deferred call would read the variables only when it runs.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL lv_library_precompiled_headers ${name} ${ARG_PCH})")
  endif()
endfunction()

# In clang's unity batches, a library that names headers with PCH (the Qt
# Widgets libraries) reads them and the standard headers from a precompiled
# header: clang loads only what a batch uses from it, and lv_canvas compiled
# in 73 s instead of about 100 s of processor time with the sanitizers.
# lv_model, whose time goes to nlohmann/json's templates and their code,
# broke even with one (135 s against 134 s), so it has none. GCC loads its precompiled header whole and is slower
# with one (lv_model 127 s against 100 s), and builds file by file (every
# developer's default) read the headers as they are, so that a file that
# forgets an include still fails there and in scripts/check-includes.
set(LV_LIBRARY_PRECOMPILED_HEADERS
  <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <memory> <optional> <string>
  <string_view> <utility> <variant> <vector>)
set(LV_QT_WIDGETS_PRECOMPILED_HEADERS <QWidget> <QPainter> <QLabel> <QHBoxLayout> <QString> <QCoro/QCoroTask>)
function(lv_library_precompiled_headers name)
  # A source with options of its own (the kernels' math flags) would not
  # match the header's; CMake compiles it alone, and it reads the headers.
  get_target_property(sources ${name} SOURCES)
  set(plain 0)
  foreach(source IN LISTS sources)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    else()
      math(EXPR plain "${plain} + 1")
    endif()
  endforeach()
  if(plain EQUAL 0)
    return()
  endif()
  target_precompile_headers(${name} PRIVATE ${LV_LIBRARY_PRECOMPILED_HEADERS} ${ARGN})
  if(LV_PCH_COMPILER_LAUNCHER)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${LV_PCH_COMPILER_LAUNCHER}")
  endif()
  get_target_property(automoc ${name} AUTOMOC)
  if(automoc)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Headers a folder keeps to itself live in a detail/ folder beside its
# sources. The library's own sources include them as "detail/X.h": every
# folder of the library that holds a detail/ is on its private include path.
# Each private header refuses to compile unless LV_INSIDE_<library> is
# defined, which only the library itself (and whoever lv_use_private_headers
# names) gets, so other folders cannot reach them through src/ either.
function(lv_private_headers name)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(dirs)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry} AND entry MATCHES "/detail$")
      get_filename_component(parent ${entry} DIRECTORY)
      # A folder that is a library of its own (adjustments/engine inside
      # adjustments) keeps its detail/ to itself.
      if(parent STREQUAL CMAKE_CURRENT_SOURCE_DIR OR NOT EXISTS ${parent}/CMakeLists.txt)
        list(APPEND dirs ${parent})
      endif()
    endif()
  endforeach()
  target_compile_definitions(${name} PRIVATE LV_INSIDE_${name})
  if(dirs)
    target_include_directories(${name} PRIVATE ${dirs})
  endif()
  set_target_properties(${name} PROPERTIES LV_PRIVATE_INCLUDE_DIRS "${dirs}")
endfunction()

# lv_use_private_headers(<target> <library>)
# Lets a test or benchmark include the library's private headers. Each use
# says in its CMakeLists why the suite needs the library's insides.
function(lv_use_private_headers target library)
  get_target_property(dirs ${library} LV_PRIVATE_INCLUDE_DIRS)
  if(dirs)
    target_include_directories(${target} PRIVATE ${dirs})
  endif()
  target_compile_definitions(${target} PRIVATE LV_INSIDE_${library})
endfunction()

# Headers nearly every test file reads, directly or through our headers:
# the test framework and the common standard headers. Each suite precompiles
# them once. Only third-party and standard headers belong here, never our own,
# so that a header of ours that forgets an include still fails to compile.
# The list is kept short on purpose: GCC loads a precompiled header whole
# (about 100 MB for these), so a header that few files read costs every file
# more than it saves those few; a suite adds its own with PCH.
set(LV_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <memory> <optional> <string>
  <string_view> <utility> <variant> <vector>)

# ccache caches a file compiled with a precompiled header only when told to
# trust the header's macros and time stamps; the targets that use one run it so.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(LV_PCH_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# lv_test_precompiled_headers(<suite> <fewest units> [headers...]): the
# common test headers and the suite's own, precompiled once for the suite
# when it compiles in at least <fewest units> units (0: always).
function(lv_test_precompiled_headers name fewest)
  get_target_property(sources ${name} SOURCES)
  get_target_property(size ${name} UNITY_BUILD_BATCH_SIZE)
  set(batched 0)
  set(alone 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      math(EXPR alone "${alone} + 1")
    else()
      math(EXPR batched "${batched} + 1")
    endif()
  endforeach()
  if(size)
    math(EXPR units "${alone} + (${batched} + ${size} - 1) / ${size}")
  else()
    math(EXPR units "${alone} + ${batched}")
  endif()
  if(units LESS fewest)
    return()
  endif()
  target_precompile_headers(${name} PRIVATE ${LV_TEST_PRECOMPILED_HEADERS} ${ARGN})
  if(LV_PCH_COMPILER_LAUNCHER)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${LV_PCH_COMPILER_LAUNCHER}")
  endif()
  # moc's file holds nothing until a test declares a QObject.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The test suites' own code (assertions, fixtures, small reference loops) runs
# for a moment; the code under test is the libraries', which keep the build's
# flags. CI compiles the suites at a lower optimisation level than the
# libraries (scripts/build-folders.sh): a test batch compiles in about half
# the processor time at -O1 than at -O3 with GCC, and at -O0 than at -O1 with
# clang and the sanitizers. Empty: the build's own flags.
set(LV_TEST_OPTIMISATION "" CACHE STRING "Optimisation flag for the test suites' own code (e.g. -O1); empty: the build's")

# lv_add_test_suite(<name> [QTCORE|QTWIDGETS] LIBS <targets...> [PCH <headers...>])
# One test executable per source folder: every *_test.cpp of the current
# folder, registered test by test with CTest. QTCORE runs the tests inside a
# QCoreApplication (event loop, queued calls, timers); QTWIDGETS inside a
# QApplication on the offscreen platform (widgets, fonts, painting). PCH names further
# third-party headers that many of the suite's files read (nlohmann/json.hpp
# for the stored forms, gmock), precompiled with the common ones.
function(lv_add_test_suite name)
  cmake_parse_arguments(ARG "QTCORE;QTWIDGETS" "" "LIBS;SOURCES;PCH" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  # lv_test_environment (tests/support) marks the process as a test run.
  add_executable(${name} ${sources} $<TARGET_OBJECTS:lv_test_environment>)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  if(ARG_QTCORE)
    set(test_main lv_test_qtcore_main)
  elseif(ARG_QTWIDGETS)
    set(test_main lv_test_qtwidgets_main)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE lv_build_flags ${ARG_LIBS} GTest::gtest GTest::gmock ${test_main})
  target_compile_definitions(${name} PRIVATE
    LV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    LV_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
  # Precompiling pays from a few files on: for one or two the header is
  # compiled as often as without it, and then loaded besides. GCC's unity
  # batches do without: loading its precompiled header (300 MB and more)
  # costs a batch more processor time than reading the headers does
  # (lv_layers_tests, one batch: 22 s without, 27.5 s with, plus 9.6 s to
  # precompile), and a suite has only a few batches to share it.
  # Clang's batches precompile only for a suite that compiles in three units
  # or more (batches plus the files kept out of them): for one batch the
  # header costs more than it saves (lv_layers_tests with the sanitizers:
  # 5.1 s to precompile + 25.5 s against 26.1 s without). The units are
  # counted at the end of the folder, once its CMakeLists has kept files out.
  list(LENGTH sources count)
  if(LV_UNITY OR LV_UNITY_TESTS)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      cmake_language(EVAL CODE
        "cmake_language(DEFER CALL lv_test_precompiled_headers ${name} 3 ${ARG_PCH})")
    endif()
  elseif(count GREATER 2)
    lv_test_precompiled_headers(${name} 0 ${ARG_PCH})
  endif()
  if(LV_TEST_OPTIMISATION)
    target_compile_options(${name} PRIVATE ${LV_TEST_OPTIMISATION})
  endif()
  lv_unity_build(${name} TEST)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# CI builds the benchmarks only to see that they still compile and link (it
# never runs them), so it compiles them without optimisation
# (-DLV_BENCH_BUILD_ONLY=ON, from scripts/test): about a quarter less
# processor time than at -O3 (most of a bench file's time is its headers).
# The libraries they link keep the build's own flags.
option(LV_BENCH_BUILD_ONLY "Compile the benchmarks without optimisation (to check that they build)" OFF)

# lv_add_bench(<name> SOURCES ... LIBS ...)
function(lv_add_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE lv_build_flags ${ARG_LIBS} benchmark::benchmark)
  if(LV_BENCH_BUILD_ONLY)
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()
