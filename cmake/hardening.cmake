# The defences Debian builds every package with (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), for every target of the build: the
# panel parses whatever a device sends. scripts/check-package.sh checks the
# installed programs with hardening-check.
option(KVR_HARDENING "Build with the distribution's hardening flags (stack protector, fortified libc calls, \
PIE, full RELRO; ASLR and DEP on Windows)" ON)
if(NOT KVR_HARDENING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()
include(CheckCXXCompilerFlag)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)

# The fortified libc calls work only on optimised code (glibc warns and
# ignores it otherwise), and they hide the calls that AddressSanitizer
# intercepts: under it they would check less, not more.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
endif()

if(MINGW)
    # Windows probes every page of a large frame itself (___chkstk_ms), and
    # MinGW's GCC crashes on -fstack-clash-protection with such frames (GCC
    # bug 90458). Nor does Windows check the end-branch marks of
    # -fcf-protection. The stack protector and the fortified calls live in
    # libssp: linked in, so that no further DLL has to ship.
    add_link_options(-fstack-protector-strong)
    link_libraries(-l:libssp.a)
    # ASLR and DEP; high-entropy addresses need a 64-bit program.
    add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        add_link_options(-Wl,--high-entropy-va)
    endif()
    return()
endif()

# Architecture-dependent: -fcf-protection is x86's alone.
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KVR_HAVE${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
        add_compile_options(${flag})
    endif()
endforeach()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
