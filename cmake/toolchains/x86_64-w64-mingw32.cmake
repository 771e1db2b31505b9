# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, whose libstdc++
# has std::thread and std::mutex). The project runs the programs it builds under Wine
# (cmake/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_OBJDUMP ${mingw_triplet}-objdump)

# Libraries and headers come from the mingw-w64 sysroot only; programs (the code generators a
# build runs) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows keeps the stack aligned to 16 bytes only, and g++ cannot realign it in functions with
# Windows' unwind tables: a 32- or 64-byte vector that it spills, or passes by reference to a copy
# on the stack, may sit off its alignment while the code reads it with an aligned move, which
# faults. The assembler writes every aligned vector move as the unaligned one instead; on aligned
# data the two run alike.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
