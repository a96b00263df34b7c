# 32-bit ARM with hardware floating point (Debian armhf), with crossbuild-essential-armhf; its
# programs run under qemu-user with the target's libraries.
set(debian_triplet arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -L /usr/${debian_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
