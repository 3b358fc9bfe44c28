# Cross build for the device's 32-bit ARM processor with Debian's
# arm-linux-gnueabihf toolchain, against the armhf (multiarch) packages of
# every dependency. Programs built here run under qemu-arm: ctest and
# gtest_discover_tests go through CMAKE_CROSSCOMPILING_EMULATOR.
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# The loader and C library come from the armhf multiarch packages (libc6:armhf,
# pulled in by the -dev packages), so guest paths are the host's own: with
# -L /usr/arm-linux-gnueabihf the cross package's loader would meet the
# multiarch libc.so.6 of another glibc build and every new thread crashes.
# AP_EMULATOR tells a test that what it checks is the emulator's, not the
# device's (ioctls qemu-user does not translate, vfork run as fork).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L / -E AP_EMULATOR=qemu-arm)

# The cross compiler searches the multiarch folders itself
# (/usr/include/arm-linux-gnueabihf, /usr/lib/arm-linux-gnueabihf), and with
# the library architecture set so do CMake's find_library and find_package;
# the host's own folders are kept out so that nothing amd64 is picked up.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config reads only the armhf .pc files and the architecture-free ones.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
