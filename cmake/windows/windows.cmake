# The panel as a Windows program: no console window, its icon and version
# information in the executable, and beside it everything it loads (Qt's
# DLLs and plugins, the compiler's runtime, the data files), in the layout
# that the installer and the portable zip ship.

set(KVR_VENDOR "KVR HMI developers")
set(KVR_COPYRIGHT "Copyright 2026 KVR HMI developers")

# Standard output stays the diagnostics' road: a program of the Windows
# subsystem has one whenever its caller redirects it.
set_target_properties(kvr-hmi PROPERTIES WIN32_EXECUTABLE ON)

enable_language(RC)
# Gives the program TARGET the icon ICON (a data file, drawn by the build)
# and version information that describes it as DESCRIPTION.
function(kvr_windows_resources target icon description)
    set(kvr_rc_icon ${icon})
    set(kvr_rc_name ${target})
    set(kvr_rc_description ${description})
    set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/kvr-hmi.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${icon})
endfunction()
kvr_windows_resources(kvr-hmi ${KVR_DATA_DIR}/app_icon_kvr30.ico "KVR HMI")

# Qt's libraries and the plugins that the panel loads: the Windows platform,
# its native style, and the reader of the window icons.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QICOPlugin> DESTINATION imageformats)
install(FILES ${KVR_MINGW_RUNTIME} DESTINATION .)
# Neither comes stripped; a stripped install (the packages') strips them too.
set(kvr_dlls Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll
    imageformats/qico.dll)
foreach(dll IN LISTS KVR_MINGW_RUNTIME)
    get_filename_component(name ${dll} NAME)
    list(APPEND kvr_dlls ${name})
endforeach()
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(dll IN ITEMS ${kvr_dlls})
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dll}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

# What the DLLs' licences ask for: Qt's (LGPL 3), GCC's runtime library
# exception, the MinGW-w64 threads library's.
get_filename_component(kvr_qt_prefix ${kvr_qt_bin} DIRECTORY)
if(EXISTS ${kvr_qt_prefix}/licences/copyright)
    install(FILES ${kvr_qt_prefix}/licences/copyright DESTINATION licences/qt RENAME copyright.txt)
    install(FILES ${kvr_qt_prefix}/licences/LICENSES/LGPL-3.0-only.txt
                  ${kvr_qt_prefix}/licences/LICENSES/GPL-3.0-only.txt DESTINATION licences/qt)
else()
    message(WARNING "${kvr_qt_prefix} has no licences/ (scripts/windows/build-qt.sh puts them there): "
                    "the packages will lack Qt's licences")
endif()
foreach(package IN ITEMS gcc-mingw-w64-x86-64-posix-runtime mingw-w64-common)
    if(EXISTS /usr/share/doc/${package}/copyright)
        install(FILES /usr/share/doc/${package}/copyright DESTINATION licences/${package} RENAME copyright.txt)
    endif()
endforeach()

# The two packages: an installer (Start-menu entry, uninstaller, an entry in
# the list of installed programs, /S for a silent install) and a zip that
# runs from any folder it is unpacked in. The installer is a 64-bit program,
# like the panel it installs.
set(CPACK_GENERATOR NSIS ZIP)
# The installer's script takes some values with quotes in them.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME kvr-hmi)
set(CPACK_PACKAGE_VENDOR "${KVR_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operator panel for the KVR motor drive controller")
set(CPACK_PACKAGE_FILE_NAME kvr-hmi-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "KVR HMI")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "KVR HMI")
set(CPACK_PACKAGE_EXECUTABLES kvr-hmi "KVR HMI")
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_PACKAGE_NAME "KVR HMI")
set(CPACK_NSIS_DISPLAY_NAME "KVR HMI")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME kvr-hmi.exe)
set(CPACK_NSIS_MUI_ICON ${KVR_DATA_DIR}/app_icon_kvr30.ico)
set(CPACK_NSIS_MUI_UNIICON ${KVR_DATA_DIR}/app_icon_kvr30.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_CONTACT "kvr-hmi@quorvane.example")
# The installer's own version information, which Explorer shows of it.
set(CPACK_NSIS_DEFINES "Target amd64-unicode
  VIProductVersion ${PROJECT_VERSION}.0
  VIFileVersion ${PROJECT_VERSION}.0
  VIAddVersionKey /LANG=1033 ProductName \"KVR HMI\"
  VIAddVersionKey /LANG=1033 ProductVersion ${PROJECT_VERSION}
  VIAddVersionKey /LANG=1033 FileVersion ${PROJECT_VERSION}
  VIAddVersionKey /LANG=1033 FileDescription \"KVR HMI installer\"
  VIAddVersionKey /LANG=1033 CompanyName \"${KVR_VENDOR}\"
  VIAddVersionKey /LANG=1033 LegalCopyright \"${KVR_COPYRIGHT}\"")
include(CPack)
