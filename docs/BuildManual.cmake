# Typesets the user manual: cmake -DGROFF=<groff> -DSOURCE=<manual.ms> -DOUTPUT=<pdf>
#   -DVERSION=<x.y.z> -P BuildManual.cmake
# groff writes the PDF to its standard output. The run fails when groff exits with an
# error or writes no PDF, and then leaves no output file. What groff reports on its
# error output while it succeeds (warnings such as a glyph the font lacks) is shown as
# a warning and does not stop the build.
foreach(var GROFF SOURCE OUTPUT VERSION)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "BuildManual.cmake: ${var} is not set")
    endif()
endforeach()

set(partial "${OUTPUT}.partial")
execute_process(
    COMMAND "${GROFF}" -t -k -ms -Tpdf "-dversion=${VERSION}" "${SOURCE}"
    OUTPUT_FILE "${partial}"
    ERROR_VARIABLE messages
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "groff could not typeset ${SOURCE} (exit ${result}):\n${messages}")
endif()

if(NOT messages STREQUAL "")
    message(WARNING "groff reported while typesetting ${SOURCE}:\n${messages}")
endif()

file(READ "${partial}" head LIMIT 16)
if(NOT head MATCHES "^%PDF-")
    file(REMOVE "${partial}")
    message(FATAL_ERROR "groff wrote no PDF for ${SOURCE}: is groff's PDF output (gropdf) installed?")
endif()

file(RENAME "${partial}" "${OUTPUT}")
