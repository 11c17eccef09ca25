# Every third-party library comes from Debian's packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(TBB REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Network Test)
find_package(QCoro6 REQUIRED COMPONENTS Core Coro)
find_package(libjpeg-turbo REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(libheif REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
# Outline booleans and offsets of selections.
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
if(LV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The test scripts need only Python's standard library. Debian's own
  # interpreter is taken when there is one: a version manager's shim first on
  # PATH costs seconds on each of the many calls FindPython and the tests make.
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter of the test scripts")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
if(LV_BUILD_TESTS OR LV_BUILD_BENCH)
  # The blend modes are checked against pixman in the tests and timed against it.
  pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
endif()
if(LV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(VIPS IMPORTED_TARGET vips-cpp)
  pkg_check_modules(MAGICKCORE IMPORTED_TARGET MagickCore)
  # The selection benchmark's peers: GEOS buffers, OpenCV's flood fill and warp,
  # cairo's path fill.
  pkg_check_modules(GEOS IMPORTED_TARGET geos)
  pkg_check_modules(OPENCV IMPORTED_TARGET opencv4)
  pkg_check_modules(CAIRO IMPORTED_TARGET cairo)
endif()
set(CMAKE_AUTOMOC OFF)
