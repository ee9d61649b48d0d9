# SPDX-License-Identifier: MIT
# varo_des_link_version_script(TARGET NODE PATTERN...): links TARGET with a linker version script
# that gives the symbols matching PATTERNs the version NODE and makes every other symbol local.
# The script is rewritten only when its text changes, so a new configure relinks nothing.
function(varo_des_link_version_script target node)
  list(JOIN ARGN "; " patterns)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "${node} {\n  global:\n    ${patterns};\n  local: *;\n};\n" @ONLY)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
