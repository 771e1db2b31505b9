# The Windows build (mingw-w64, cmake/toolchains/x86_64-w64-mingw32.cmake): what the Linux build
# takes from the build machine's packages, made for Windows from Debian's sources, and the Wine
# that runs the programs built here.

include(ExternalProject)

# M_PI and the other constants of <cmath> that glibc gives every C++ program; mingw-w64 gives them
# in strict standard mode only on request.
add_compile_definitions(_USE_MATH_DEFINES)

# Every program and DLL lands in one folder, with the compiler's run-time DLLs beside them: Windows
# looks for a program's DLLs in the program's own folder first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_SHARED_LIBRARY_PREFIX "")  # velsig.dll, brenlo.dll, qualtor.dll
set(runtime_dlls "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  list(APPEND runtime_dlls ${path})
endforeach()
file(COPY ${runtime_dlls} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${runtime_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})

# Wine runs headless in a prefix of its own inside the build tree, without its debug channels and
# without offering to install Mono or Gecko. CTest and the test discovery start the Windows
# programs through this.
find_program(VELSIG_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELSIG_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR env -u DISPLAY WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
      "WINEDLLOVERRIDES=mscoree,mshtml=" ${VELSIG_WINE64})
  # The prefix is made here, once, rather than by the first test program, whose run (and the test
  # discovery's time limit) it would lengthen by many seconds.
  if(NOT EXISTS ${CMAKE_BINARY_DIR}/wine-init.done)
    message(STATUS "Making the Wine prefix ${CMAKE_BINARY_DIR}/wine")
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
      OUTPUT_FILE ${CMAKE_BINARY_DIR}/wine-init.log ERROR_FILE ${CMAKE_BINARY_DIR}/wine-init.log
      TIMEOUT 600 RESULT_VARIABLE rc)
    if(rc EQUAL 0)
      file(TOUCH ${CMAKE_BINARY_DIR}/wine-init.done)
    else()
      message(WARNING "wineboot failed (${rc}); see ${CMAKE_BINARY_DIR}/wine-init.log")
    endif()
  endif()
else()
  message(WARNING "wine64 not found: the Windows programs build but the tests cannot run")
endif()

# Boost is used for its headers only, which are the same for every platform. They are reached
# through a folder of their own so that the rest of the build machine's /usr/include stays out of
# a Windows compile.
set(boost_headers ${CMAKE_BINARY_DIR}/_deps/boost-include)
set(VELSIG_BOOST_HEADERS ${boost_headers})  # also for the project the tests build against the install
file(MAKE_DIRECTORY ${boost_headers})
file(CREATE_LINK /usr/include/boost ${boost_headers}/boost SYMBOLIC)
if(NOT EXISTS ${boost_headers}/boost/version.hpp)
  message(FATAL_ERROR "Boost's headers are missing: install libboost-dev")
endif()
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${boost_headers}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${boost_headers})

# Highway: Debian's source package of the installed libhwy-dev (the same version, with Debian's
# patches), fetched into the build tree once and built as a static library that is linked into
# velsig.dll. Nothing of it is exported: without HWY_SHARED_DEFINE its functions carry no
# dllexport. VELSIG_HIGHWAY_SOURCE_DIR names an unpacked copy to use instead of fetching.
set(VELSIG_HIGHWAY_SOURCE_DIR "" CACHE PATH "Highway's sources for the Windows build (fetched when empty)")
if(VELSIG_HIGHWAY_SOURCE_DIR)
  set(highway_source ${VELSIG_HIGHWAY_SOURCE_DIR})
else()
  # Fetched at the first configure, and again when libhwy-dev changes version.
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/cmake/fetch-debian-source.sh libhwy-dev
                          ${CMAKE_BINARY_DIR}/_deps/highway-source
    OUTPUT_VARIABLE highway_source OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${highway_source}/hwy/highway.h)
    message(FATAL_ERROR "could not fetch Debian's source package of libhwy-dev")
  endif()
endif()
message(STATUS "Highway for Windows from ${highway_source}")

set(highway_build ${CMAKE_BINARY_DIR}/_deps/highway-build)
set(highway_library ${highway_build}/${CMAKE_STATIC_LIBRARY_PREFIX}hwy${CMAKE_STATIC_LIBRARY_SUFFIX})
ExternalProject_Add(highway
  SOURCE_DIR ${highway_source}
  BINARY_DIR ${highway_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             -DBUILD_SHARED_LIBS=OFF -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_EXAMPLES=OFF
             -DHWY_ENABLE_TESTS=OFF -DHWY_WARNINGS_ARE_ERRORS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target hwy
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${highway_library})
# The target name the Linux build gets from pkg-config, so that the engine links one name on both.
add_library(PkgConfig::HWY STATIC IMPORTED)
set_target_properties(PkgConfig::HWY PROPERTIES IMPORTED_LOCATION ${highway_library}
  INTERFACE_INCLUDE_DIRECTORIES ${highway_source} INTERFACE_COMPILE_DEFINITIONS HWY_STATIC_DEFINE)
add_dependencies(PkgConfig::HWY highway)

# GoogleTest from the sources that libgtest-dev ships, built with the rest (its targets come as
# GTest::gtest, GTest::gtest_main and GTest::gmock).
if(VELSIG_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
endif()
