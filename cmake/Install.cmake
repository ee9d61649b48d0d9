# SPDX-License-Identifier: MIT
# What `cmake --install` puts into the prefix: the libraries with their headers, CMake package and
# pkg-config file; vdes, its man page and bash completion; the two packages with their runtimes
# and hosts.
#
#   bin/                       vdes, vclhost40, vclhost35
#   lib/                       libvaro_des.so.*, libvaro_des_passphrase.so.*, libvaro_vcl.so.*,
#                              cmake/VaroDES/, pkgconfig/
#   lib/varo-des/              velpak40.so, velpak35.so and their runtimes libvcl40.so, libVCL35.so
#   include/des, include/vcl   des/des.h, des/cipher.h, des/six_bit_text.h, des/text_fold.h,
#                              des/secure_wipe.h, des/passphrase.h, des/engine_path.h and the
#                              headers they include
#   share/man/man1/           vdes.1, vclhost40.1, vclhost35.1
#   share/bash-completion/completions/vdes   the bash completion of vdes
#
# Every RUNPATH is relative to $ORIGIN, so the tree works wherever it is put (an extracted .deb
# too) without LD_LIBRARY_PATH.
include(CMakePackageConfigHelpers)
include(cmake/PublicHeaders.cmake)
include(cmake/Runpath.cmake)

set(VARO_DES_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/varo-des)
set(VARO_DES_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VaroDES)

# $ORIGIN-relative RUNPATH from an installed folder to another (both relative to the prefix).
function(varo_des_origin_path out from to)
  file(RELATIVE_PATH relative /prefix/${from} /prefix/${to})
  if(relative STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${relative}" PARENT_SCOPE)
  endif()
endfunction()

# The libraries and their headers: the public ones (VARO_DES_PUBLIC_HEADERS) and what they include.
varo_des_public_headers(headers ${VARO_DES_PUBLIC_HEADERS})
foreach(header IN LISTS headers)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
endforeach()
install(FILES ${VARO_DES_STAGED_INCLUDE_DIR}/des/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/des)
set(VARO_DES_INSTALLED_LIBRARIES varo_des varo_vcl)
if(TARGET varo_des_passphrase)
  list(APPEND VARO_DES_INSTALLED_LIBRARIES varo_des_passphrase)
endif()
install(TARGETS ${VARO_DES_INSTALLED_LIBRARIES} EXPORT VaroDESTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(VARO_DES_LIBRARY_TYPE STREQUAL "SHARED")
  varo_des_install_runpath(varo_des INSTALLED "$ORIGIN" DESTINATION ${CMAKE_INSTALL_LIBDIR} LIBRARIES varo_vcl)
  if(TARGET varo_des_passphrase)
    varo_des_install_runpath(varo_des_passphrase INSTALLED "$ORIGIN" DESTINATION ${CMAKE_INSTALL_LIBDIR}
                             LIBRARIES varo_des varo_vcl)
  endif()
endif()

# The CMake package.
install(EXPORT VaroDESTargets NAMESPACE VaroDES:: DESTINATION ${VARO_DES_CMAKE_DIR})
if(TARGET varo_des_passphrase AND VARO_DES_LIBRARY_TYPE STREQUAL "STATIC")
  set(VARO_DES_PASSPHRASE_NEEDS_OPENSSL TRUE)
else()
  set(VARO_DES_PASSPHRASE_NEEDS_OPENSSL FALSE)
endif()
configure_package_config_file(cmake/VaroDESConfig.cmake.in ${PROJECT_BINARY_DIR}/VaroDESConfig.cmake
                              INSTALL_DESTINATION ${VARO_DES_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VaroDESConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VaroDESConfig.cmake ${PROJECT_BINARY_DIR}/VaroDESConfigVersion.cmake
        DESTINATION ${VARO_DES_CMAKE_DIR})

# The pkg-config file, found relative to its own place (so that the prefix can move).
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(VARO_DES_PC_TO_PREFIX "")
  set(VARO_DES_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(VARO_DES_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  file(RELATIVE_PATH VARO_DES_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" VARO_DES_PC_TO_PREFIX ${VARO_DES_PC_TO_PREFIX})
  set(VARO_DES_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(VARO_DES_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
list(TRANSFORM CMAKE_DL_LIBS PREPEND -l OUTPUT_VARIABLE dl_flags)
list(JOIN dl_flags " " VARO_DES_PC_LIBS_PRIVATE)
configure_file(cmake/varo-des.pc.in ${PROJECT_BINARY_DIR}/varo-des.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/varo-des.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET varo_des_passphrase)
  configure_file(cmake/varo-des-passphrase.pc.in ${PROJECT_BINARY_DIR}/varo-des-passphrase.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/varo-des-passphrase.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# The tool and its man page.
if(TARGET vdes)
  install(TARGETS vdes)
  if(VARO_DES_LIBRARY_TYPE STREQUAL "SHARED")
    varo_des_origin_path(rpath ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
    varo_des_install_runpath(vdes INSTALLED "${rpath}" DESTINATION ${CMAKE_INSTALL_BINDIR}
                             LIBRARIES varo_des_passphrase varo_des varo_vcl)
  endif()
  install(FILES docs/vdes.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${VDES_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vdes)
endif()

# The packages next to their runtimes (a package finds its runtime through $ORIGIN), and the
# hosts, which find their runtime in that folder too.
if(TARGET velpak40)
  install(TARGETS velpak40 velpak35 vcl40 VCL35 LIBRARY DESTINATION ${VARO_DES_PACKAGE_DIR})
  varo_des_install_runpath(velpak40 INSTALLED "$ORIGIN" DESTINATION ${VARO_DES_PACKAGE_DIR} LIBRARIES vcl40)
  varo_des_install_runpath(velpak35 INSTALLED "$ORIGIN" DESTINATION ${VARO_DES_PACKAGE_DIR} LIBRARIES VCL35)
endif()
if(TARGET vclhost40)
  install(TARGETS vclhost40 vclhost35)
  install(FILES docs/vclhost40.1 docs/vclhost35.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  varo_des_origin_path(rpath ${CMAKE_INSTALL_BINDIR} ${VARO_DES_PACKAGE_DIR})
  varo_des_install_runpath(vclhost40 INSTALLED "${rpath}" DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARIES vcl40)
  varo_des_install_runpath(vclhost35 INSTALLED "${rpath}" DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARIES VCL35)
endif()
