# SPDX-License-Identifier: MIT
# RUNPATHs with no empty entry.
#
# CMake links a binary whose RUNPATH changes at install with its build folders followed by an
# empty entry (room for the rewrite), and the loader reads an empty entry as the current folder:
# a library planted in the folder where such a binary runs would be loaded into it. So each
# installed binary is linked with its build-tree RUNPATH as it stays (the build folders of the
# project's libraries it loads, repeated where the installed RUNPATH is longer), and its installed
# copy is rewritten in place.

# varo_des_install_runpath(TARGET INSTALLED runpath DESTINATION folder LIBRARIES library...):
# TARGET finds LIBRARIES in their build folders, and its copy installed in DESTINATION finds them
# through `runpath`. Call it after TARGET's install rule.
function(varo_des_install_runpath target)
  cmake_parse_arguments(RUNPATH "" "INSTALLED;DESTINATION" "LIBRARIES" ${ARGN})
  set(folders "")
  foreach(library IN LISTS RUNPATH_LIBRARIES)
    get_target_property(folder ${library} LIBRARY_OUTPUT_DIRECTORY)
    if(NOT folder)
      get_target_property(folder ${library} BINARY_DIR)
    endif()
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  # The rewrite happens in place, so the build-tree RUNPATH must be at least as long.
  set(build_runpath ${folders})
  string(LENGTH "${RUNPATH_INSTALLED}" needed)
  while(TRUE)
    list(JOIN build_runpath ":" joined)
    string(LENGTH "${joined}" length)
    if(NOT length LESS needed)
      break()
    endif()
    list(APPEND build_runpath ${folders})
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build_runpath}")

  if(IS_ABSOLUTE ${RUNPATH_DESTINATION})
    set(installed "\$ENV{DESTDIR}${RUNPATH_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  else()
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RUNPATH_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  endif()
  install(CODE "file(RPATH_SET FILE \"${installed}\" NEW_RPATH \"${RUNPATH_INSTALLED}\")")
endfunction()
