# 32-bit Windows with Debian's mingw-w64 (the POSIX thread model, for std::thread and friends).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# IEEE single and double arithmetic without the x87's excess precision, so that the tick's
# and the store's products round exactly as in the Linux build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
# GCC 12's -Wrestrict misfires inside libstdc++'s inlined std::string copies on i686 (GCC bug
# 105329); the warning says nothing about our code there.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -Wno-restrict")

# Release executables without symbols: the meter ships as one small file.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Tests run under Wine, each call bounded. The tests are listed when CTest runs them, not at
# build time, so a build needs no Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR timeout;--kill-after=10;300;wine)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
