# The data files that the panel reads from its own directory: two fonts taken
# from Debian packages with their licences, and the pictures and window icons
# that kvr-gen-data draws. Built into KVR_DATA_DIR, installed beside the program.

# The two fonts come from the system; a packager or another platform may
# point elsewhere. Debian packages no Raleway: Manrope is a close light
# geometric sans.
set(KVR_RALEWAY_FONT /usr/share/fonts/truetype/manrope/Manrope-Regular.ttf CACHE FILEPATH
    "Font file shipped as fonts/Raleway-VariableFont_wght.ttf")
set(KVR_RALEWAY_FONT_LICENCE /usr/share/doc/fonts-manrope/copyright CACHE FILEPATH
    "Licence of KVR_RALEWAY_FONT, shipped beside it")
# BetecknaGS regular only: its bold cut draws some letters wrong, and Qt's
# synthetic bold of the regular looks right.
set(KVR_FUTUR_FONT /usr/share/fonts/truetype/beteckna/BetecknaGS.ttf CACHE FILEPATH
    "Font file shipped, with its family renamed to futur, as fonts/futur.ttf")
set(KVR_FUTUR_FONT_LICENCE /usr/share/doc/fonts-beteckna/copyright CACHE FILEPATH
    "Licence of KVR_FUTUR_FONT, shipped beside it")
# The Debian packages of the defaults, for the message when they are missing.
set(kvr_raleway_package fonts-manrope)
set(kvr_futur_package fonts-beteckna)

find_program(KVR_DPKG_QUERY dpkg-query)
mark_as_advanced(KVR_DPKG_QUERY)
foreach(font IN ITEMS raleway futur)
    string(TOUPPER ${font} variable)
    set(kvr_${font}_source ${KVR_${variable}_FONT})
    set(kvr_${font}_licence_source ${KVR_${variable}_FONT_LICENCE})
    foreach(file IN ITEMS ${kvr_${font}_source} ${kvr_${font}_licence_source})
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "${file} not found: install the Debian package ${kvr_${font}_package} "
                                "(scripts/build-deps-data.txt lists them all), or set KVR_${variable}_FONT "
                                "and KVR_${variable}_FONT_LICENCE")
        endif()
    endforeach()
    # Where the font comes from, said at the head of its licence file: the
    # package that owns it, when the system knows one.
    get_filename_component(kvr_${font}_origin ${kvr_${font}_source} DIRECTORY)
    if(KVR_DPKG_QUERY)
        execute_process(COMMAND ${KVR_DPKG_QUERY} -S ${kvr_${font}_source}
                        OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REGEX MATCH "^[^:,]+" package "${owner}")
        if(package)
            execute_process(COMMAND ${KVR_DPKG_QUERY} -W -f=\${Version} ${package}
                            OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            string(STRIP "the Debian package ${package} ${version}" kvr_${font}_origin)
        endif()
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
        COMMAND ${CMAKE_COMMAND} -DCOPYRIGHT=${kvr_${font}_licence_source} -DHEADER=${header}
                -DOUTPUT=${licence} -P ${PROJECT_SOURCE_DIR}/tools/gen-data/font-licence.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen-data/font-licence.cmake
                ${kvr_${font}_licence_source}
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
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:kvr-gen-data> ${KVR_DATA_DIR} ${kvr_futur} ${KVR_ICON_THEME_DIR}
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
