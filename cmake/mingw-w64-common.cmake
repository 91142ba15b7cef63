# Cross-compiling for desktop Windows with Debian's mingw-w64, in its POSIX-threads variant
# (GoogleTest needs std::mutex). The toolchain file of each architecture sets the processor.
set(CMAKE_SYSTEM_NAME Windows)
set(ZEN_MINGW_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEN_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZEN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
