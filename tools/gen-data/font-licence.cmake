# Writes the licence file shipped beside a font: a header saying where the
# font comes from, its copyright file (a Debian package's, by default), then
# the full text of each common licence that file only refers to.
#
#   cmake -DCOPYRIGHT=file -DHEADER="..." -DOUTPUT=file -P font-licence.cmake

if(NOT EXISTS ${COPYRIGHT})
    message(FATAL_ERROR "${COPYRIGHT} is missing")
endif()
file(READ ${COPYRIGHT} copyright)
set(text "${HEADER}\nIts licence follows, as ${COPYRIGHT} gives it.\n\n${copyright}")

string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9._+-]*[A-Za-z0-9]" references "${copyright}")
list(REMOVE_DUPLICATES references)
foreach(reference IN LISTS references)
    if(EXISTS ${reference})
        file(READ ${reference} licence)
        string(APPEND text "\n\n======== ${reference} ========\n\n${licence}")
    endif()
endforeach()

file(WRITE ${OUTPUT} "${text}")
