# Checks the Debian packages in DEB_DIR as a user of a fresh system meets them: every shared library
# a package's programs and libraries need comes from a package it depends on; lintian finds no
# error; and, with the packages unpacked into a scratch root, both consumer projects build and
# run against it and the demo host runs from it.
#
#   cmake -DDEB_DIR=<dir> -DSOURCE_DIR=<tests/consumer> -DWORK_DIR=<scratch> -P check_packages.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/consumers.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)
file(MAKE_DIRECTORY ${root})

set(expected libvelsig0 libbrenlo1 libqualtor1 libvelsig-dev velsig-host)
file(GLOB debs ${DEB_DIR}/*.deb)
set(names "")
foreach(deb IN LISTS debs)
  execute_process(COMMAND dpkg-deb -f ${deb} Package OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND names ${name})
  set(deb_${name} ${deb})
endforeach()
list(SORT names)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "packages in ${DEB_DIR}: ${names}; expected ${expected}")
endif()

velsig_run("lintian" lintian --fail-on error ${debs})

# The project's version, which velsig.pc must give: the packages' without the Debian revision.
execute_process(COMMAND dpkg-deb -f ${deb_libvelsig0} Version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "-[^-]+$" "" version "${version}")

# Unpack every package into the root, remembering which package brought which shared library.
foreach(name IN LISTS names)
  velsig_run("unpacking ${name}" dpkg -x ${deb_${name}} ${root})
  execute_process(COMMAND dpkg-deb -c ${deb_${name}} OUTPUT_VARIABLE listing)
  string(REGEX MATCHALL "[^/\n]+\\.so\\.[0-9]+ ->" sonames "${listing}")
  foreach(soname IN LISTS sonames)
    string(REGEX REPLACE " ->$" "" soname "${soname}")
    set(provider_${soname} ${name})
  endforeach()
endforeach()

# Each NEEDED entry of each ELF file: provided by one of ours or by an installed Debian package,
# and that package in the Depends field.
find_program(READELF readelf REQUIRED)
foreach(name IN LISTS names)
  execute_process(COMMAND dpkg-deb -f ${deb_${name}} Depends OUTPUT_VARIABLE depends)
  string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${depends}")
  string(REGEX REPLACE "[ \n]" "" depends "${depends}")
  string(REPLACE "," ";" depends "${depends}")
  execute_process(COMMAND dpkg-deb -c ${deb_${name}} OUTPUT_VARIABLE listing)
  string(REGEX MATCHALL "\\./usr/[^ \n]*(bin/[^ /\n]+|\\.so\\.[0-9.]+)\n" files "${listing}")
  foreach(file IN LISTS files)
    string(STRIP "${file}" file)
    execute_process(COMMAND ${READELF} -d ${root}/${file} OUTPUT_VARIABLE dynamic)
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
    foreach(entry IN LISTS needed)
      string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" soname "${entry}")
      if(DEFINED provider_${soname})
        set(providers ${provider_${soname}})
      else()
        execute_process(COMMAND dpkg -S "*-linux-gnu/${soname}" OUTPUT_VARIABLE found RESULT_VARIABLE rc)
        string(REGEX MATCHALL "(^|\n)[^:,\n]+" providers "${found}")
        string(REPLACE "\n" "" providers "${providers}")
      endif()
      set(met FALSE)
      foreach(provider IN LISTS providers)
        if(provider IN_LIST depends)
          set(met TRUE)
        endif()
      endforeach()
      if(NOT met)
        message(FATAL_ERROR "${name}: ${file} needs ${soname} (from ${providers}), not in Depends: ${depends}")
      endif()
    endforeach()
  endforeach()
endforeach()

velsig_cmake_consumer(${root}/usr ${WORK_DIR}/cmake_consumer)
velsig_pkgconfig_consumer(${root} ${root} ${version} ${WORK_DIR}/pkgconfig_consumer)
velsig_lib_dir(${root} lib_dir)
velsig_run("velsig-host" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir} ${root}/usr/bin/velsig-host)
message(STATUS "packages checked: ${names}")
