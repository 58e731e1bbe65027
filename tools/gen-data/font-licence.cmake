# Writes the licence file shipped beside a font taken from a Debian package:
# a header saying where the font comes from, the package's copyright file,
# then the full text of each common licence that file only refers to.
#
#   cmake -DPACKAGE=fonts-x -DHEADER="..." -DOUTPUT=file -P font-licence.cmake

set(copyright_file /usr/share/doc/${PACKAGE}/copyright)
if(NOT EXISTS ${copyright_file})
    message(FATAL_ERROR "${copyright_file} is missing: is ${PACKAGE} installed?")
endif()
file(READ ${copyright_file} copyright)
set(text "${HEADER}\nIts licence follows, as the Debian package gives it.\n\n${copyright}")

string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9._+-]*[A-Za-z0-9]" references "${copyright}")
list(REMOVE_DUPLICATES references)
foreach(reference IN LISTS references)
    if(EXISTS ${reference})
        file(READ ${reference} licence)
        string(APPEND text "\n\n======== ${reference} ========\n\n${licence}")
    endif()
endforeach()

file(WRITE ${OUTPUT} "${text}")
