cmake_minimum_required(VERSION 3.25)

# Writes the package's copyright file in Debian's machine-readable format:
# the program's own paragraphs, then, for each font shipped, the "Files: *"
# paragraph of its Debian package's copyright file with the shipped path put
# in, followed by the stand-alone licence paragraphs that it names.
#
#   cmake -DHEAD=copyright.in -DFONTS="path|package|origin;..." -DOUTPUT=file -P copyright.cmake

file(READ ${HEAD} text)
string(STRIP "${text}" text)
set(licences_written)

foreach(font IN LISTS FONTS)
    string(REPLACE "|" ";" fields "${font}")
    list(GET fields 0 path)
    list(GET fields 1 package)
    list(GET fields 2 origin)
    set(copyright_file /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyright_file})
        message(FATAL_ERROR "${copyright_file} is missing: is ${package} installed?")
    endif()
    file(READ ${copyright_file} copyright)
    # Paragraphs are separated by blank lines; ";" would split CMake lists.
    string(REPLACE ";" "\\;" copyright "${copyright}")
    string(REGEX REPLACE "\n[ \t]*\n" ";" paragraphs "${copyright}")

    set(files_paragraph)
    foreach(paragraph IN LISTS paragraphs)
        if(paragraph MATCHES "^Files: \\*\n")
            set(files_paragraph "${paragraph}")
            break()
        endif()
    endforeach()
    if(NOT files_paragraph)
        message(FATAL_ERROR "${copyright_file} has no \"Files: *\" paragraph in the machine-readable format")
    endif()
    string(REGEX REPLACE "^Files: \\*" "Files: ${path}\nComment: ${origin}."
           files_paragraph "${files_paragraph}")
    string(STRIP "${files_paragraph}" files_paragraph)
    string(APPEND text "\n\n${files_paragraph}")

    # A licence named on a single line has its text in a paragraph of its own.
    if(files_paragraph MATCHES "\nLicense: ([^\n]+)$")
        set(licence "${CMAKE_MATCH_1}")
        if(NOT licence IN_LIST licences_written)
            foreach(paragraph IN LISTS paragraphs)
                string(FIND "${paragraph}" "License: ${licence}\n" at)
                if(at EQUAL 0)
                    string(STRIP "${paragraph}" paragraph)
                    string(APPEND text "\n\n${paragraph}")
                    list(APPEND licences_written "${licence}")
                    break()
                endif()
            endforeach()
        endif()
    endif()
endforeach()

string(REPLACE "\\;" ";" text "${text}")
file(WRITE ${OUTPUT} "${text}\n")
