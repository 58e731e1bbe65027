# Desktop integration and the Debian package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kvr-hmi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KVR_DESKTOP_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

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
