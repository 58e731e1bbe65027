# The data files that the panel reads from its own directory: two fonts taken
# from Debian packages with their licences, and the pictures and window icons
# that kvr-gen-data draws. Built into KVR_DATA_DIR, installed beside the program.

# Debian packages no Raleway; Manrope is a close light geometric sans.
set(kvr_raleway_package fonts-manrope)
set(kvr_raleway_source /usr/share/fonts/truetype/manrope/Manrope-Regular.ttf)
# BetecknaGS regular only: its bold cut draws some letters wrong, and Qt's
# synthetic bold of the regular looks right.
set(kvr_futur_package fonts-beteckna)
set(kvr_futur_source /usr/share/fonts/truetype/beteckna/BetecknaGS.ttf)

foreach(font IN ITEMS raleway futur)
    if(NOT EXISTS ${kvr_${font}_source})
        message(FATAL_ERROR "${kvr_${font}_source} not found: install the Debian package "
                            "${kvr_${font}_package} (scripts/build-deps-data.txt lists them all)")
    endif()
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${kvr_${font}_package}
                    OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(kvr_${font}_origin "the Debian package ${kvr_${font}_package}")
    if(version)
        string(APPEND kvr_${font}_origin " ${version}")
    endif()
endforeach()

# Debian's fontTools lives in the system interpreter, which may not be the
# first python3 on the PATH.
find_program(KVR_PYTHON3 NAMES python3 HINTS /usr/bin DOC "Python 3 interpreter with fontTools")
execute_process(COMMAND ${KVR_PYTHON3} -c "import fontTools"
                RESULT_VARIABLE kvr_fonttools_missing OUTPUT_QUIET ERROR_QUIET)
if(kvr_fonttools_missing)
    message(FATAL_ERROR "${KVR_PYTHON3} cannot import fontTools: install python3-fonttools "
                        "or set KVR_PYTHON3 to an interpreter that has it")
endif()

qt_add_executable(kvr-gen-data tools/gen-data/gen_data.cpp)
target_link_libraries(kvr-gen-data PRIVATE Qt6::Gui)
# A build tool: keep it out of the program's directory.
set_target_properties(kvr-gen-data PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(kvr_raleway ${KVR_DATA_DIR}/fonts/Raleway-VariableFont_wght.ttf)
set(kvr_futur ${KVR_DATA_DIR}/fonts/futur.ttf)
set(kvr_pictures
    ${KVR_DATA_DIR}/app_icon_kvr30.ico
    ${KVR_DATA_DIR}/app_icon_kvr20.ico
    ${KVR_DATA_DIR}/app_icon_kvr75.ico
    ${KVR_DATA_DIR}/Images/fondmoteurs.png
    ${KVR_DATA_DIR}/Images/LogoQuorvane.png
    ${KVR_DATA_DIR}/Fleches/caret-vers-le-haut.png
    ${KVR_DATA_DIR}/Fleches/caret-vers-le-bas.png
    ${KVR_DATA_DIR}/Fleches/fleche-rotative-senshoraire
    ${KVR_DATA_DIR}/Fleches/fleche-rotative-sens_anti_horaire
)

add_custom_command(OUTPUT ${kvr_raleway}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KVR_DATA_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${kvr_raleway_source} ${kvr_raleway}
    DEPENDS ${kvr_raleway_source}
    COMMENT "Copying ${kvr_raleway_source} as the Raleway font"
    VERBATIM)

add_custom_command(OUTPUT ${kvr_futur}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KVR_DATA_DIR}/fonts
    COMMAND ${KVR_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/rename-font-family.py
            --family futur ${kvr_futur_source} ${kvr_futur}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/rename-font-family.py ${kvr_futur_source}
    COMMENT "Renaming ${kvr_futur_source} to the family futur"
    VERBATIM)

set(kvr_licences)
foreach(font IN ITEMS raleway futur)
    get_filename_component(shipped ${kvr_${font}} NAME)
    get_filename_component(stem ${kvr_${font}} NAME_WE)
    get_filename_component(original ${kvr_${font}_source} NAME)
    set(licence ${KVR_DATA_DIR}/fonts/LICENSE-${stem}.txt)
    set(header "fonts/${shipped} is ${original} from ${kvr_${font}_origin}")
    if(font STREQUAL "futur")
        list(APPEND header ", with its family renamed to \"futur\"")
    endif()
    string(JOIN "" header ${header} ".")
    add_custom_command(OUTPUT ${licence}
        COMMAND ${CMAKE_COMMAND} -DPACKAGE=${kvr_${font}_package} -DHEADER=${header}
                -DOUTPUT=${licence} -P ${PROJECT_SOURCE_DIR}/tools/gen-data/font-licence.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen-data/font-licence.cmake
                /usr/share/doc/${kvr_${font}_package}/copyright
        COMMENT "Writing the licence of fonts/${shipped}"
        VERBATIM)
    list(APPEND kvr_licences ${licence})
endforeach()

# The product's icon at each size of the hicolor theme, for the menus.
set(KVR_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KVR_ICON_THEME_DIR ${CMAKE_BINARY_DIR}/hicolor)
set(kvr_theme_icons)
foreach(size IN LISTS KVR_ICON_SIZES)
    list(APPEND kvr_theme_icons ${KVR_ICON_THEME_DIR}/${size}x${size}/apps/kvr-hmi.png)
endforeach()

# Sanitizer builds must not fail on what Qt and fontconfig keep until exit.
add_custom_command(OUTPUT ${kvr_pictures} ${kvr_theme_icons}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:kvr-gen-data> ${KVR_DATA_DIR} ${kvr_futur} ${KVR_ICON_THEME_DIR}
    DEPENDS kvr-gen-data ${kvr_futur}
    COMMENT "Drawing the pictures, window icons and menu icons"
    VERBATIM)

set(kvr_data_files ${kvr_raleway} ${kvr_futur} ${kvr_licences} ${kvr_pictures})
add_custom_target(kvr-data ALL DEPENDS ${kvr_data_files} ${kvr_theme_icons})
add_dependencies(kvr-hmi kvr-data)

foreach(file IN LISTS kvr_data_files)
    file(RELATIVE_PATH name ${KVR_DATA_DIR} ${file})
    get_filename_component(subdir ${name} DIRECTORY)
    install(FILES ${file} DESTINATION ${KVR_INSTALL_DIR}/${subdir})
endforeach()
