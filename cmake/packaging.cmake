# pkg-config file and Debian packages.
#
# Install components, one Debian package each:
#   runtime  libvelsig0     libvelsig.so.0
#   brenlo   libbrenlo1     the host stand-ins' shared libraries
#   qualtor  libqualtor1
#   dev      libvelsig-dev  headers, the .so links, the CMake package and velsig.pc
#   host     velsig-host    the demo host and its manual page

# velsig.pc is written at install time so that its prefix is the one installed to
# (`cmake --install --prefix`, or /usr inside a package), not the one configured.
set(velsig_pc_template ${PROJECT_SOURCE_DIR}/cmake/velsig.pc.in)
set(velsig_pc_file ${PROJECT_BINARY_DIR}/pkgconfig/velsig.pc)
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(velsig_pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(velsig_pc_${dir} "\\\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(PC_LIBDIR \"${velsig_pc_LIBDIR}\")
  set(PC_INCLUDEDIR \"${velsig_pc_INCLUDEDIR}\")
  configure_file(\"${velsig_pc_template}\" \"${velsig_pc_file}\" @ONLY)
" COMPONENT dev)
install(FILES ${velsig_pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
