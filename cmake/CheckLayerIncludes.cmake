# Fails when an object of a layer included a header of the tree that the layer may not see, read
# from the compiler's dependency files after the build: an include path keeps out a plain
# "Orvane/cpp/Config.h", but not "../Orvane/cpp/Config.h", which the compiler finds beside the
# including file.
#
#   cmake -DLAYER=name -DOBJECTS=a.o|b.o -DBASE=dir -DALLOWED=dir|dir -DEXCEPT=dir|dir
#         -DGUARDED=dir|dir [-DNINJA=program -DBUILD=dir] -P CheckLayerIncludes.cmake
#
# OBJECTS: the layer's object files; BASE: the folder its compiler ran in (relative paths in the
# dependency files start there). A header counts by its real path: under EXCEPT it is refused,
# else under ALLOWED it is fine, else under GUARDED (the source and build trees) it is refused;
# anything else (the system's and Qt's headers) is no concern of the layers. With the Makefile
# generators each object's dependency file lies beside it; Ninja keeps them in its own log, read
# with `NINJA -C BUILD -t deps`.
cmake_minimum_required(VERSION 3.25)

foreach(name OBJECTS ALLOWED EXCEPT GUARDED)
    string(REPLACE "|" ";" ${name} "${${name}}")
endforeach()
if(NOT OBJECTS)
    message(FATAL_ERROR "${LAYER}: no objects to check")
endif()

# A folder's path as a pattern that matches it as text.
function(as_pattern path result)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" path "${path}")
    set(${result} "${path}" PARENT_SCOPE)
endfunction()

# Under one of the folders (each a pattern)?
function(under path roots result)
    foreach(root IN LISTS roots)
        if(path MATCHES "^${root}(/|$)")
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${result} FALSE PARENT_SCOPE)
endfunction()

# The trees as given, and every folder by its real path.
set(guardedAsGiven)
foreach(root IN LISTS GUARDED)
    as_pattern("${root}" root)
    list(APPEND guardedAsGiven "${root}")
endforeach()
foreach(list ALLOWED EXCEPT GUARDED)
    set(patterns)
    foreach(root IN LISTS ${list})
        file(REAL_PATH "${root}" root)
        as_pattern("${root}" root)
        list(APPEND patterns "${root}")
    endforeach()
    set(${list} "${patterns}")
endforeach()

# Relative paths, a "..", or a path into the trees as written or as they really are.
set(nearTheTrees "^[^/]|/\\.\\./")
foreach(root IN LISTS guardedAsGiven GUARDED)
    string(APPEND nearTheTrees "|^${root}(/|$)")
endforeach()

set(ninjaDeps "")
set(base "${BASE}")
if(NINJA)
    # Ninja runs the compiler in the build folder.
    set(base "${BUILD}")
    execute_process(COMMAND ${NINJA} -C ${BUILD} -t deps OUTPUT_VARIABLE ninjaDeps
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${LAYER}: ${NINJA} -t deps failed")
    endif()
endif()

set(refused)
set(checked 0)
foreach(object IN LISTS OBJECTS)
    if(NINJA)
        file(RELATIVE_PATH key "${BUILD}" "${object}")
        string(FIND "${ninjaDeps}" "\n${key}: #deps" start)
        if(start LESS 0)
            string(FIND "${ninjaDeps}" "${key}: #deps" start)
            if(NOT start EQUAL 0)
                message(FATAL_ERROR "${LAYER}: Ninja has no dependencies of ${object}: build first")
            endif()
        endif()
        string(SUBSTRING "${ninjaDeps}" ${start} -1 content)
        string(STRIP "${content}" content)
        # Up to the blank line that ends this object's list.
        string(FIND "${content}" "\n\n" end)
        string(SUBSTRING "${content}" 0 ${end} content)
        string(REGEX REPLACE "^[^\n]*\n" "" content "${content}")
        string(REGEX MATCHALL "[^\n]+" headers "${content}")
        list(TRANSFORM headers STRIP)
    else()
        if(NOT EXISTS "${object}.d")
            message(FATAL_ERROR "${LAYER}: no dependency file ${object}.d: build first")
        endif()
        file(READ "${object}.d" content)
        # Make's syntax: continued lines, the target before the first ": ", escaped spaces.
        string(REPLACE "\\\n" " " content "${content}")
        string(FIND "${content}" ": " colon)
        math(EXPR colon "${colon} + 2")
        string(SUBSTRING "${content}" ${colon} -1 content)
        string(REGEX MATCHALL "([^ \t\r\n\\\\]|\\\\.)+" headers "${content}")
        list(TRANSFORM headers REPLACE "\\\\(.)" "\\1")
    endif()
    math(EXPR checked "${checked} + 1")
    # Only paths that may lead into the trees are looked at closely: the rest are the system's.
    list(FILTER headers INCLUDE REGEX "${nearTheTrees}")
    foreach(header IN LISTS headers)
        if(NOT IS_ABSOLUTE "${header}")
            set(header "${base}/${header}")
        endif()
        file(REAL_PATH "${header}" header)
        under("${header}" "${EXCEPT}" excepted)
        if(NOT excepted)
            under("${header}" "${ALLOWED}" allowed)
            if(allowed)
                continue()
            endif()
            under("${header}" "${GUARDED}" guarded)
            if(NOT guarded)
                continue()
            endif()
        endif()
        get_filename_component(source "${object}" NAME_WLE)
        list(APPEND refused "  ${source} includes ${header}")
    endforeach()
endforeach()

if(refused)
    list(REMOVE_DUPLICATES refused)
    list(JOIN refused "\n" refused)
    message(FATAL_ERROR "${LAYER} includes what lies above it:\n${refused}")
endif()
message(STATUS "${LAYER}: ${checked} objects include nothing from above")
