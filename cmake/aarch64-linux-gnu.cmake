# Cross build for 64-bit ARM (a Raspberry Pi 3, 4 or 5 on a 64-bit Debian or Raspberry Pi OS) with
# Debian's multiarch cross toolchain: crossbuild-essential-arm64 and the ":arm64" -dev packages
# beside the machine's own (scripts/deps.d/arm64.list). Qt's code generators (moc, rcc) run on the
# build machine: Debian's arm64 Qt CMake packages already point at the native ones in
# /usr/lib/qt6/libexec. Test programs run under qemu-user, which finds the arm64 libraries in
# /usr/lib/aarch64-linux-gnu through the arm64 dynamic loader.
#   cmake -S . -B out/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, headers and CMake packages of the target only; programs (moc, pkg-config) of the host.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config of the target")
# Qt's cross support wants the host Qt; it is the build machine's own /usr.
set(QT_HOST_PATH /usr CACHE PATH "Qt of the build machine")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Qt's CMake packages of the build machine")

# Test discovery at build time and ctest run the arm64 programs through qemu-user.
find_program(RX47_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64)
if(RX47_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RX47_QEMU_AARCH64})
endif()
