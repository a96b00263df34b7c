# 32-bit x86 (Debian i386), with crossbuild-essential-i386. Its programs run directly on an x86-64
# kernel through the target's own loader and libraries: qemu-i386 hangs in pthread_create.
set(debian_triplet i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
# Debian i386 has no SSE2 to count on: GCC notes that the vector helpers, internal to their
# units, would pass vectors differently with it. No exported routine takes or returns one.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${debian_triplet}/lib/ld-linux.so.2 --library-path /usr/${debian_triplet}/lib)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
