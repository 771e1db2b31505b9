# The two projects of a user's, built and run against an installed velsig: the CMake one
# (find_package) and the plain Makefile one (pkg-config). Included by the scripts that install.
#
# Variables read: SOURCE_DIR (this directory), SANITIZE and GENERATOR (both optional); for a
# Windows consumer TOOLCHAIN, EMULATOR (its words joined by |) and BOOST_HEADERS.

function(velsig_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed: ${rc}")
  endif()
endfunction()

# The directory of libvelsig.so.0 under <root>. Installed outside the loader's directories, the
# libraries are found at run time through LD_LIBRARY_PATH (and, for the linker, libvelsig's
# dependencies too).
function(velsig_lib_dir root out)
  file(GLOB_RECURSE found ${root}/libvelsig.so.0)
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one libvelsig.so.0 under ${root}, found: ${found}")
  endif()
  get_filename_component(dir ${found} DIRECTORY)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

function(velsig_cmake_consumer prefix work_dir)
  set(args -S ${SOURCE_DIR} -B ${work_dir} -DCMAKE_PREFIX_PATH=${prefix})
  if(GENERATOR)
    list(APPEND args -G ${GENERATOR})
  endif()
  if(SANITIZE)
    list(APPEND args -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
  endif()
  if(TOOLCHAIN)  # Windows: the consumer lands beside the installed DLLs and runs under EMULATOR
    # The package by its folder: the toolchain looks for packages inside the mingw-w64 sysroot only.
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dvelsig_DIR=${prefix}/lib/cmake/velsig
      -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${prefix}/bin
      -DBoost_NO_BOOST_CMAKE=ON -DBoost_INCLUDE_DIR=${BOOST_HEADERS})
    string(REPLACE "|" ";" run "${EMULATOR}")
    set(run ${run} ${prefix}/bin/consumer.exe)
  else()
    velsig_lib_dir(${prefix} lib_dir)
    set(run ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir} ${work_dir}/consumer)
  endif()
  velsig_run("configuring the CMake consumer" ${CMAKE_COMMAND} ${args})
  velsig_run("building the CMake consumer" ${CMAKE_COMMAND} --build ${work_dir})
  velsig_run("the CMake consumer" ${run})
endfunction()

# velsig.pc under <root>; with <sysroot> set, its /usr paths are read as under that root.
function(velsig_pkgconfig_consumer root sysroot version work_dir)
  file(GLOB_RECURSE pc_files ${root}/velsig.pc)
  list(LENGTH pc_files count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one velsig.pc under ${root}, found: ${pc_files}")
  endif()
  get_filename_component(pc_dir ${pc_files} DIRECTORY)
  velsig_lib_dir(${root} lib_dir)
  # Under a scratch root, /usr/include and the system library directory are not the compiler's own:
  # pkg-config must keep them.
  set(env PKG_CONFIG_LIBDIR=${pc_dir} PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR=${sysroot}
    PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 LD_LIBRARY_PATH=${lib_dir})
  if(SANITIZE)
    list(APPEND env CXXFLAGS=-fsanitize=address,undefined LDFLAGS=-fsanitize=address,undefined)
  endif()

  # The flags lead into this installation, never to another velsig on the machine.
  foreach(query modversion cflags libs)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} pkg-config --${query} velsig
      OUTPUT_VARIABLE ${query} OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "pkg-config --${query} velsig under ${root} failed")
    endif()
  endforeach()
  string(FIND "${cflags}" "-I${root}/" at)
  if(NOT modversion STREQUAL version OR NOT at EQUAL 0 OR cflags MATCHES " "
     OR NOT libs STREQUAL "-L${lib_dir} -lvelsig")
    message(FATAL_ERROR "pkg-config velsig under ${root}: version ${modversion}, flags ${cflags} ${libs}")
  endif()
  string(SUBSTRING "${cflags}" 2 -1 include_dir)
  if(NOT EXISTS ${include_dir}/velsig/velsig.h)
    message(FATAL_ERROR "pkg-config velsig under ${root}: no velsig/velsig.h in ${include_dir}")
  endif()

  file(MAKE_DIRECTORY ${work_dir})
  velsig_run("building the Makefile consumer" ${CMAKE_COMMAND} -E env ${env}
    make -C ${work_dir} -f ${SOURCE_DIR}/Makefile SRC_DIR=${SOURCE_DIR})
  velsig_run("the Makefile consumer" ${CMAKE_COMMAND} -E env ${env} ${work_dir}/consumer)
endfunction()
