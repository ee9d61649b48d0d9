# Compile options shared by every target of the project.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(DES_WARNINGS_AS_ERRORS)
  target_compile_options(project_options INTERFACE -Werror)
endif()
if(DES_SANITIZE_THREAD)
  target_compile_options(project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=thread)
endif()
if(DES_SANITIZE)
  target_compile_options(project_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# The library's own code is also held to conversion warnings (tests and tools need not be).
add_library(strict_options INTERFACE)
target_compile_options(strict_options INTERFACE -Wconversion -Wsign-conversion)
target_link_libraries(strict_options INTERFACE project_options)
