# SPDX-License-Identifier: MIT
# Compile options shared by every target of the project (linked privately: they do not reach
# consumers of the libraries).
add_library(varo_des_project_options INTERFACE)
target_compile_options(varo_des_project_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(VARO_DES_WARNINGS_AS_ERRORS)
  target_compile_options(varo_des_project_options INTERFACE -Werror)
endif()
if(VARO_DES_SANITIZE_THREAD)
  target_compile_options(varo_des_project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(varo_des_project_options INTERFACE -fsanitize=thread)
endif()
if(VARO_DES_SANITIZE)
  target_compile_options(varo_des_project_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(varo_des_project_options INTERFACE -fsanitize=address,undefined)
endif()

# The library's own code is also held to conversion warnings (tests and tools need not be).
add_library(varo_des_strict_options INTERFACE)
target_compile_options(varo_des_strict_options INTERFACE -Wconversion -Wsign-conversion)
target_link_libraries(varo_des_strict_options INTERFACE varo_des_project_options)
