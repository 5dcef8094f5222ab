# Fails when the program as users build it (no sanitizers) could bind Qt's private API: its
# symbols are versioned to the exact Qt build (Qt_5_PRIVATE_API), so any Qt update within 5.15
# could stop such a program from loading. A private header is reachable only through Qt's private
# include folders (QtCore/5.15.8, ...), so the check configures the tree as the README builds it,
# in a folder of its own, and fails when any compile command names one.
#
#   cmake -DSOURCE=dir -DWORK=dir -P CheckNoPrivateQt.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring ${SOURCE} failed:\n${output}")
endif()

file(READ "${WORK}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(reached)
foreach(index RANGE ${last})
    string(JSON command GET "${commands}" ${index} command)
    if(command MATCHES "/qt5/Qt[A-Za-z]+/5\\.[0-9]+\\.[0-9]+[ /\"]")
        string(JSON file GET "${commands}" ${index} file)
        list(APPEND reached "${file}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(reached)
    list(JOIN reached "\n  " reached)
    message(FATAL_ERROR "Without sanitizers these compile with Qt's private headers in reach:\n"
                        "  ${reached}")
endif()
message(STATUS "${count} compile commands without sanitizers, none reaching Qt's private headers")
