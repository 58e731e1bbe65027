# Desktop integration and the Debian package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kvr-hmi.desktop ${PROJECT_SOURCE_DIR}/packaging/kvr-hmi-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${KVR_ICON_THEME_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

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

# The changelog and the manual pages, compressed as Debian wants them: at the
# highest level, without a time stamp or name in the header.
find_program(KVR_GZIP gzip REQUIRED)
set(kvr_compressed)
foreach(page IN ITEMS changelog kvr-hmi.1 kvr-hmi-demo.1)
    set(out ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3\"" sh ${KVR_GZIP} ${PROJECT_SOURCE_DIR}/packaging/${page} ${out}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${page}
        COMMENT "Compressing packaging/${page}"
        VERBATIM)
    list(APPEND kvr_compressed ${out})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/kvr-hmi.1.gz ${CMAKE_BINARY_DIR}/packaging/kvr-hmi-demo.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(kvr-package-files ALL DEPENDS ${kvr_copyright} ${kvr_compressed})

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
