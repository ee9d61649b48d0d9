# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) against
# the multiarch :arm64 development packages (headers and libraries under the usual prefix, in the
# aarch64-linux-gnu folders). Programs built here run under qemu-user: CTest and the test
# discovery start them through CMAKE_CROSSCOMPILING_EMULATOR, so they need no binfmt entry; the
# programs they start themselves (the tool, the hosts) do.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

find_program(VARO_DES_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VARO_DES_QEMU_AARCH64})

# pkg-config (FindOpenSSL asks it first) reads the target's .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
