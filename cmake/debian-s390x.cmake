# 64-bit IBM Z (Debian s390x), big-endian, with crossbuild-essential-s390x; its programs run under
# qemu-user with the target's libraries.
set(debian_triplet s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x -L /usr/${debian_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
