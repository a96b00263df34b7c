# 64-bit ARM (Debian arm64), with crossbuild-essential-arm64; its programs run under qemu-user
# with the target's libraries.
set(debian_triplet aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L /usr/${debian_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
