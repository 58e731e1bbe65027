# Desktop integration, the manual pages and the Debian package.

# The menu entries and the software centres' metadata go by the application's
# reverse-DNS name, made from the domain of the package's contact.
set(KVR_APP_ID example.quorvane.kvr_hmi)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kvr-hmi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${KVR_APP_ID}.desktop)
install(DIRECTORY ${KVR_ICON_THEME_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Software centres show pictures from the web only: the screenshots of docs/
# are listed once they are published somewhere.
set(KVR_SCREENSHOT_URL "" CACHE STRING
    "Web address under which docs/screenshot*.png are published, for the AppStream metadata (none: no screenshots)")
set(kvr_metainfo_screenshots)
if(KVR_SCREENSHOT_URL)
    string(REGEX REPLACE "/+$" "" kvr_base "${KVR_SCREENSHOT_URL}")
    string(APPEND kvr_metainfo_screenshots "  <screenshots>\n")
    foreach(shot IN ITEMS
            "screenshot.png|The panel connected to a KVR-75, the motor running in angle mode"
            "screenshot-disconnected.png|The panel as it opens, no port chosen yet"
            "screenshot-lost.png|The link lost while the motor was running")
        string(REPLACE "|" ";" shot "${shot}")
        list(GET shot 0 file)
        list(GET shot 1 caption)
        set(type)
        if(file STREQUAL "screenshot.png")
            set(type " type=\"default\"")
        endif()
        string(APPEND kvr_metainfo_screenshots "    <screenshot${type}>\n      <caption>${caption}</caption>\n"
               "      <image>${kvr_base}/${file}</image>\n    </screenshot>\n")
    endforeach()
    string(APPEND kvr_metainfo_screenshots "  </screenshots>\n")
endif()
# The release is the changelog's latest.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog kvr_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT kvr_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: no date in its latest entry's trailer")
endif()
set(kvr_day ${CMAKE_MATCH_1})
set(kvr_year ${CMAKE_MATCH_3})
set(kvr_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND kvr_months ${CMAKE_MATCH_2} kvr_month)
math(EXPR kvr_month "${kvr_month} + 1")
string(LENGTH "${kvr_day}" kvr_day_length)
if(kvr_day_length EQUAL 1)
    set(kvr_day 0${kvr_day})
endif()
if(kvr_month LESS 10)
    set(kvr_month 0${kvr_month})
endif()
set(kvr_release_date ${kvr_year}-${kvr_month}-${kvr_day})
set(kvr_metainfo ${CMAKE_BINARY_DIR}/packaging/${KVR_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/kvr-hmi.metainfo.xml.in ${kvr_metainfo} @ONLY)
install(FILES ${kvr_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package quotes the copyright files of the fonts' Debian packages
# and is made by dpkg's tools: on by default only where they are at hand.
set(kvr_debian_default OFF)
if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" AND KVR_DPKG_QUERY AND EXISTS /usr/share/doc/${kvr_raleway_package}/copyright
   AND EXISTS /usr/share/doc/${kvr_futur_package}/copyright)
    set(kvr_debian_default ON)
endif()
option(KVR_DEBIAN_PACKAGE
       "Make the Debian package: its copyright file, compressed changelog and manual pages, and CPack's DEB generator"
       ${kvr_debian_default})

# Compresses packaging/NAME into the build's packaging/NAME.gz as Debian wants
# it: at the highest level, without a time stamp or name in the header.
if(KVR_DEBIAN_PACKAGE)
    find_program(KVR_GZIP gzip REQUIRED)
endif()
function(kvr_compress name)
    set(out ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3\"" sh ${KVR_GZIP} ${PROJECT_SOURCE_DIR}/packaging/${name} ${out}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${name}
        COMMENT "Compressing packaging/${name}"
        VERBATIM)
endfunction()

# Installs the section 1 manual page packaging/PAGE: compressed for the Debian
# package, as it stands otherwise.
function(kvr_install_man_page page)
    if(KVR_DEBIAN_PACKAGE)
        kvr_compress(${page})
        set(out ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
        add_custom_target(kvr-man-${page} ALL DEPENDS ${out})
        install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endfunction()
kvr_install_man_page(kvr-hmi.1)

# The rest is the Debian package's alone.
if(NOT KVR_DEBIAN_PACKAGE)
    return()
endif()
foreach(package IN ITEMS ${kvr_raleway_package} ${kvr_futur_package})
    if(NOT EXISTS /usr/share/doc/${package}/copyright)
        message(FATAL_ERROR "KVR_DEBIAN_PACKAGE needs /usr/share/doc/${package}/copyright: install the Debian "
                            "package ${package}, or configure with -DKVR_DEBIAN_PACKAGE=OFF")
    endif()
endforeach()

# The copyright of the program and of the fonts it ships.
set(kvr_copyright ${CMAKE_BINARY_DIR}/packaging/copyright)
set(kvr_copyright_fonts)
foreach(font IN ITEMS raleway futur)
    file(RELATIVE_PATH shipped ${KVR_DATA_DIR} ${kvr_${font}})
    get_filename_component(original ${kvr_${font}_source} NAME)
    set(origin "${original} from ${kvr_${font}_origin}")
    if(font STREQUAL "futur")
        string(APPEND origin ", with its family renamed to futur")
    endif()
    list(APPEND kvr_copyright_fonts "*/kvr-hmi/${shipped}|${kvr_${font}_package}|${origin}")
endforeach()
add_custom_command(OUTPUT ${kvr_copyright}
    COMMAND ${CMAKE_COMMAND} -DHEAD=${PROJECT_SOURCE_DIR}/packaging/copyright.in "-DFONTS=${kvr_copyright_fonts}"
            -DOUTPUT=${kvr_copyright} -P ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake ${PROJECT_SOURCE_DIR}/packaging/copyright.in
            /usr/share/doc/${kvr_raleway_package}/copyright /usr/share/doc/${kvr_futur_package}/copyright
    COMMENT "Writing the package's copyright file"
    VERBATIM)
install(FILES ${kvr_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What lintian finds of the files' names and places that the program needs.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kvr-hmi)

kvr_compress(changelog)
set(kvr_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${kvr_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(kvr-package-files ALL DEPENDS ${kvr_copyright} ${kvr_changelog})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvr-hmi)
set(CPACK_PACKAGE_VENDOR "KVR HMI developers")
set(KVR_PACKAGE_CONTACT "KVR HMI developers <kvr-hmi@quorvane.example>" CACHE STRING
    "Maintainer of the Debian package, as in packaging/changelog")
set(CPACK_PACKAGE_CONTACT "${KVR_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operator panel for the KVR motor drive controller")
set(CPACK_PACKAGE_DESCRIPTION "Desktop panel that drives a KVR motor drive controller over a serial\n\
port: speed and angle modes, start and stop, direction, index, and a serial\n\
monitor of every line sent and received.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Runtime libraries are computed from the program itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What is loaded at run time comes with the libraries shlibdeps names: the
# platform plugins and the ICO reader with libqt6gui6, which also brings
# fontconfig.
set(CPACK_STRIP_FILES ON)
include(CPack)
