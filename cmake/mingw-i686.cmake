# Cross-compiles for 32-bit Windows with mingw-w64. The tests and rvxpack.exe use the
# posix-thread variant (GoogleTest needs std::mutex); the setup program's own image is built
# with the win32-thread variant (MINGW_THREAD_MODEL=win32), which links no winpthreads.
if(NOT MINGW_THREAD_MODEL)
    set(MINGW_THREAD_MODEL posix)
endif()
set(MINGW_THREAD_MODEL ${MINGW_THREAD_MODEL} CACHE STRING "posix or win32: the mingw-w64 variant")
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-${MINGW_THREAD_MODEL})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${MINGW_THREAD_MODEL})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/winerun.sh)
