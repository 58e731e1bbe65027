# What a Windows build needs before its targets exist: the compiler's runtime
# and, on Linux, Wine to run its own Windows programs (the data generator,
# the tests) as CMake's cross-compiling emulator.

# The compiler's runtime DLLs (C++ library, GCC support, threads), which the
# programs and Qt's own DLLs load, and the directories of every DLL they load.
get_target_property(kvr_qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(kvr_qt_bin ${kvr_qt_core} DIRECTORY)
set(kvr_wine_dirs ${kvr_qt_bin})
set(KVR_MINGW_RUNTIME)
set(kvr_runtime_dlls)
if(MINGW)
    set(kvr_runtime_dlls libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
endif()
foreach(dll IN LISTS kvr_runtime_dlls)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path ${path} REALPATH)
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know its runtime ${dll}")
    endif()
    list(APPEND KVR_MINGW_RUNTIME ${path})
    get_filename_component(dir ${path} DIRECTORY)
    list(APPEND kvr_wine_dirs ${dir})
endforeach()

if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()
find_program(KVR_WINE wine)
find_program(KVR_WINEBOOT wineboot)
find_program(KVR_WINESERVER wineserver)
if(NOT KVR_WINE OR NOT KVR_WINEBOOT OR NOT KVR_WINESERVER)
    if(KVR_BUILD_DATA OR BUILD_TESTING)
        message(FATAL_ERROR "A Windows build on this system draws its data files and runs its tests under Wine: "
                            "install wine (scripts/windows/build-qt.sh does), or set CMAKE_CROSSCOMPILING_EMULATOR")
    endif()
    return()
endif()

list(REMOVE_DUPLICATES kvr_wine_dirs)
# Wine's drive Z: is the Unix root.
list(TRANSFORM kvr_wine_dirs PREPEND "Z:")
string(REPLACE "/" "\\" kvr_wine_path "${kvr_wine_dirs}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
