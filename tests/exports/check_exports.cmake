# Compares the defined dynamic symbols of LIBRARY with the union of the lists in EXPECTED_DIR
# (one demangled name per line; a list per family of the interface).
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only -C --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

# posix format: "<name> <type> <value> [<size>]"; the name itself contains spaces.
string(REPLACE "\n" ";" lines "${listing}")
set(actual "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.*) [A-Za-z] [0-9a-f]+( [0-9a-f]+)?$")
    list(APPEND actual "${CMAKE_MATCH_1}")
  endif()
endforeach()

file(GLOB lists ${EXPECTED_DIR}/*.txt)
set(expected "")
foreach(file IN LISTS lists)
  file(STRINGS ${file} names REGEX "^[^#]")
  list(APPEND expected ${names})
endforeach()

list(SORT actual)
list(SORT expected)
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
list(LENGTH actual count)
message(STATUS "${count} exported symbols")
if(extra OR missing)
  string(REPLACE ";" "\n  " extra_text "${extra}")
  string(REPLACE ";" "\n  " missing_text "${missing}")
  message(FATAL_ERROR "exported but not listed:\n  ${extra_text}\nlisted but not exported:\n  ${missing_text}")
endif()
