# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/PublicHeaders.cmake)

set(VARO_DES_STAGED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

# varo_des_add_library(NAME NAMESPACE ns SOURCES ... [LINK ...] [INTERNAL_LINK ...]):
# the sources compiled once (varo_<NAME>_objects) and made into
#   varo_<NAME>           the library applications link, alias VaroDES::<NAME>: shared unless
#                         BUILD_SHARED_LIBS is OFF; compiled with hidden visibility, it exports
#                         what the export macros mark (of the C++ namespace `ns` only), its
#                         symbols versioned by the ABI; linked publicly with LINK
#   varo_<NAME>_internal  the same objects as an archive, internals included, for the tests,
#                         fuzzers and benchmarks; linked publicly with INTERNAL_LINK
# Both carry cxx_std_20. The library's include folder is the staged copy of the public headers
# (varo_des_stage_public_headers), so that a consumer in the same build reads what an installed
# one reads; the internal archive's is the source tree.
function(varo_des_add_library name)
  cmake_parse_arguments(LIB "" "NAMESPACE" "SOURCES;LINK;INTERNAL_LINK" ${ARGN})
  set(objects varo_${name}_objects)
  add_library(${objects} OBJECT ${LIB_SOURCES})
  target_include_directories(${objects} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                               $<BUILD_INTERFACE:${VARO_DES_STAGED_INCLUDE_DIR}>)
  target_compile_features(${objects} PUBLIC cxx_std_20)
  target_link_libraries(${objects} PRIVATE varo_des_strict_options)
  set_target_properties(${objects} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  set(library varo_${name})
  add_library(${library} ${VARO_DES_LIBRARY_TYPE} $<TARGET_OBJECTS:${objects}>)
  add_library(VaroDES::${name} ALIAS ${library})
  target_include_directories(${library} PUBLIC $<BUILD_INTERFACE:${VARO_DES_STAGED_INCLUDE_DIR}>
                                               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${library} PUBLIC cxx_std_20)
  target_link_libraries(${library} PUBLIC ${LIB_LINK} PRIVATE $<BUILD_INTERFACE:varo_des_project_options>)
  set_target_properties(${library} PROPERTIES EXPORT_NAME ${name} VERSION ${PROJECT_VERSION}
                                              SOVERSION ${VARO_DES_ABI_VERSION})
  if(VARO_DES_LIBRARY_TYPE STREQUAL "SHARED")
    string(LENGTH ${LIB_NAMESPACE} length)
    set(ns ${length}${LIB_NAMESPACE})
    string(TOUPPER ${library} node)
    varo_des_link_version_script(${library} ${node}_${VARO_DES_ABI_VERSION}
      _ZN${ns}* _ZNK${ns}* _ZTIN${ns}* _ZTSN${ns}* _ZTVN${ns}*)
  endif()

  add_library(${library}_internal STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${objects}>)
  target_include_directories(${library}_internal PUBLIC ${PROJECT_SOURCE_DIR} ${VARO_DES_STAGED_INCLUDE_DIR})
  target_link_libraries(${library}_internal PUBLIC ${LIB_INTERNAL_LINK} PRIVATE varo_des_project_options)
endfunction()

# varo_des_stage_public_headers(): copies the public headers (VARO_DES_PUBLIC_HEADERS and what they
# include) into VARO_DES_STAGED_INCLUDE_DIR; a changed header is copied again at the next build's
# configure check.
# The version header des/version.h is generated there from cmake/version.h.in.
function(varo_des_stage_public_headers)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${VARO_DES_STAGED_INCLUDE_DIR}/des/version.h @ONLY)
  varo_des_public_headers(headers ${VARO_DES_PUBLIC_HEADERS})
  foreach(header IN LISTS headers)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
      configure_file(${PROJECT_SOURCE_DIR}/${header} ${VARO_DES_STAGED_INCLUDE_DIR}/${header} COPYONLY)
    endif()
  endforeach()
endfunction()
