# Renders the man page as plain text for the packages that carry no man page: the Windows .zip,
# the Python wheels and the npm package. Run as a script at build time:
#   cmake -DGROFF=... -DINPUT=dustpan.1 -DOUTPUT=manual.txt -P render_manual.cmake
# ASCII and no overstriking (grotty's -c -b -o -u), so that every reader shows it as it is and
# a number copied from it ("-2147418113") has a plain hyphen-minus, never U+2212.
if(NOT GROFF)
  message(FATAL_ERROR "groff renders the manual for the packages: install it (Debian: apt-get install groff-base)")
endif()
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-cbou -ww ${INPUT}
  OUTPUT_FILE ${OUTPUT}.part
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "groff could not render ${INPUT} (status ${status}): ${warnings}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
