# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix
# threading flavour, which std::thread and Qt need). KVR_QT_MINGW_PREFIX,
# when set, is a Qt built for that target (scripts/windows/build-qt.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kvr_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kvr_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kvr_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kvr_mingw}-windres)
set(CMAKE_AR ${kvr_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${kvr_mingw}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${kvr_mingw}-strip CACHE FILEPATH "")

# Libraries and headers from the target's sysroot and the cross-built Qt
# only; programs (moc, rcc, uic: the host's own) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${kvr_mingw})
if(DEFINED ENV{KVR_QT_MINGW_PREFIX})
    set(KVR_QT_MINGW_PREFIX $ENV{KVR_QT_MINGW_PREFIX})
endif()
if(KVR_QT_MINGW_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KVR_QT_MINGW_PREFIX})
    list(APPEND CMAKE_PREFIX_PATH ${KVR_QT_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
