# Desktop integration and the Debian package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kvr-hmi.desktop ${PROJECT_SOURCE_DIR}/packaging/kvr-hmi-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${KVR_ICON_THEME_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The copyright of the program and of the fonts it ships.
set(kvr_copyright ${CMAKE_BINARY_DIR}/packaging/copyright)
set(kvr_copyright_fonts)
foreach(font IN ITEMS raleway futur)
    file(RELATIVE_PATH shipped ${KVR_DATA_DIR} ${kvr_${font}})
    list(APPEND kvr_copyright_fonts "*/kvr-hmi/${shipped}=${kvr_${font}_package}")
endforeach()
add_custom_command(OUTPUT ${kvr_copyright}
    COMMAND ${CMAKE_COMMAND} -DHEAD=${PROJECT_SOURCE_DIR}/packaging/copyright.in "-DFONTS=${kvr_copyright_fonts}"
            -DOUTPUT=${kvr_copyright} -P ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake ${PROJECT_SOURCE_DIR}/packaging/copyright.in
            /usr/share/doc/${kvr_raleway_package}/copyright /usr/share/doc/${kvr_futur_package}/copyright
    COMMENT "Writing the package's copyright file"
    VERBATIM)
add_custom_target(kvr-copyright ALL DEPENDS ${kvr_copyright})
install(FILES ${kvr_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvr-hmi)
set(CPACK_PACKAGE_VENDOR "KVR HMI developers")
set(CPACK_PACKAGE_CONTACT "KVR HMI developers <kvr-hmi@localhost>")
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
