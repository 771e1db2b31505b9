# Installs the build tree into a scratch prefix, then configures, builds and runs the consumer
# project against that installation.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
set(flags "")
if(SANITIZE)
  set(flags -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
endif()
set(run "")
if(TOOLCHAIN)  # Windows: the consumer lands beside the installed DLLs and runs under EMULATOR
  # The package by its folder: the toolchain looks for packages inside the mingw-w64 sysroot only.
  list(APPEND flags -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dvelsig_DIR=${prefix}/lib/cmake/velsig
       -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${prefix}/bin
       -DBoost_NO_BOOST_CMAKE=ON -DBoost_INCLUDE_DIR=${BOOST_HEADERS})
  string(REPLACE "|" ";" run "${EMULATOR}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} ${flags} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the consumer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the consumer failed")
endif()
if(TOOLCHAIN)
  execute_process(COMMAND ${run} ${prefix}/bin/consumer.exe RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${WORK_DIR}/build/consumer RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer failed: ${rc}")
endif()
