# pkg-config file and Debian packages.
#
# Install components, one Debian package each:
#   runtime  libvelsig0     libvelsig.so.0
#   brenlo   libbrenlo1     the host stand-ins' shared libraries
#   qualtor  libqualtor1
#   dev      libvelsig-dev  headers, the .so links, the CMake package and velsig.pc
#   host     velsig-host    the demo host and its manual page

# velsig.pc is written at install time so that its prefix is the one installed to
# (`cmake --install --prefix`, or /usr inside a package), not the one configured. Each prefix has
# its own copy in the build tree: installs to several prefixes may run at once.
set(velsig_pc_template ${PROJECT_SOURCE_DIR}/cmake/velsig.pc.in)
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(velsig_pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(velsig_pc_${dir} "\\\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(velsig_pc_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(velsig_pc_destination "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(PC_LIBDIR \"${velsig_pc_LIBDIR}\")
  set(PC_INCLUDEDIR \"${velsig_pc_INCLUDEDIR}\")
  string(MD5 pc_key \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_file \"${PROJECT_BINARY_DIR}/pkgconfig/\${pc_key}/velsig.pc\")
  configure_file(\"${velsig_pc_template}\" \"\${pc_file}\" @ONLY)
  file(INSTALL DESTINATION \"${velsig_pc_destination}\" TYPE FILE FILES \"\${pc_file}\")
" COMPONENT dev)

# Debian packages: `cpack` in a tree configured with the `package` preset (./dev package).
set(velsig_deb_release 1)
set(VELSIG_DEB_VERSION ${PROJECT_VERSION}-${velsig_deb_release})
set(VELSIG_DEB_MAINTAINER "velsig maintainers <maintainers@users.noreply.c-seed-ecb09404.example>")
set(velsig_deb_packages runtime libvelsig0 brenlo libbrenlo1 qualtor libqualtor1
  dev libvelsig-dev host velsig-host)

# Debian wants the changelog and manual pages compressed with gzip -9n (no name, no time stamp).
find_program(VELSIG_GZIP gzip REQUIRED)
function(velsig_gzip source target)
  execute_process(COMMAND ${VELSIG_GZIP} -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()

set(velsig_deb_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(cmake/debian/changelog.in ${velsig_deb_dir}/changelog.Debian @ONLY)
configure_file(examples/host/velsig-host.1 ${velsig_deb_dir}/velsig-host.1 @ONLY)
velsig_gzip(${velsig_deb_dir}/changelog.Debian ${velsig_deb_dir}/changelog.Debian.gz)
velsig_gzip(${velsig_deb_dir}/velsig-host.1 ${velsig_deb_dir}/velsig-host.1.gz)
install(FILES ${velsig_deb_dir}/velsig-host.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)

# Each package carries its copyright file and changelog; a plain install leaves them out.
set(velsig_components "")
while(velsig_deb_packages)
  list(POP_FRONT velsig_deb_packages component package)
  list(APPEND velsig_components ${component})
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  install(FILES cmake/debian/copyright ${velsig_deb_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endwhile()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velsig)
set(CPACK_PACKAGE_VENDOR "The velsig developers")
set(CPACK_PACKAGE_CONTACT ${VELSIG_DEB_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL ${velsig_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${velsig_deb_release})
set(CPACK_DEBIAN_PACKAGE_SOURCE velsig)
set(CPACK_STRIP_FILES ON)
# Dependencies on Debian's packages (libhwy1, libstdc++6, libc6...) come from dpkg-shlibdeps; those
# between our own packages from the components' dependencies. dpkg-shlibdeps finds the host
# stand-ins in the build tree and, as they belong to no installed package, leaves them to the latter.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/host)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The shared libraries' packages refresh the loader's cache through dpkg's ldconfig trigger.
foreach(COMPONENT RUNTIME BRENLO QUALTOR)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
endforeach()
set(CPACK_COMPONENT_RUNTIME_DEPENDS brenlo qualtor)
set(CPACK_COMPONENT_DEV_DEPENDS runtime brenlo qualtor)
set(CPACK_COMPONENT_HOST_DEPENDS runtime brenlo qualtor)
# The CMake package's targets carry Boost's headers (through brenlo's interface).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libboost-dev (>= 1.74)")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_BRENLO_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_QUALTOR_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "signal-processing primitives on sample buffers
velsig is a library of signal-processing primitives: element-wise arithmetic,
maths functions, thresholds, reductions, complex and polar operations,
conversions, data movement, interleaving, aligned allocation and power-of-two
FFTs. Its kernels are compiled for every x86-64 processor variant from SSSE3 to
AVX-512, and the best one the processor supports is chosen when the library
loads.")
set(CPACK_DEBIAN_BRENLO_DESCRIPTION "host core library used by velsig
brenlo provides the host services velsig links to: a debug monitor that keeps
named report callbacks, UTF-16 text and streams, and a small-block allocator.")
set(CPACK_DEBIAN_QUALTOR_DESCRIPTION "host unit-test registry used by velsig
qualtor keeps the test modules that libraries such as velsig register when they
load, with the names of their suites.")
set(CPACK_DEBIAN_DEV_DESCRIPTION "signal-processing primitives on sample buffers - development files
The headers of velsig and of the host libraries it links to, the links to the
shared libraries, the CMake package (find_package(velsig)) and the pkg-config
file (pkg-config velsig).")
set(CPACK_DEBIAN_HOST_DESCRIPTION "demo host for the velsig library
velsig-host loads libvelsig at run time as a media host does, prints the
library's diagnostics report, exercises its exported functions and unloads it.")
include(CPack)
