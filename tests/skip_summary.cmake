# After a test run, one line for each reason tests were skipped for, with how many: ctest itself
# says only "Skipped", and gives the reason only with -V. Reads the XML report each test left in
# REPORTS (see tests/CMakeLists.txt). ctest runs this after the tests (CTestCustom.cmake).
#
#   cmake -DREPORTS=build/dev/Testing/gtest -P tests/skip_summary.cmake

file(GLOB_RECURSE reports "${REPORTS}/*.xml")
set(keys "")
# Walked with string(FIND) rather than matched into a list: the messages hold semicolons (the
# escapes of the XML), which a CMake list would split at.
set(opening "<skipped message=\"")
string(LENGTH "${opening}" opening_length)
foreach(report IN LISTS reports)
  file(READ "${report}" xml)
  string(FIND "${xml}" "${opening}" at)
  while(at GREATER_EQUAL 0)
    math(EXPR from "${at} + ${opening_length}")
    string(SUBSTRING "${xml}" ${from} -1 xml)
    string(FIND "${xml}" "\"" length)
    string(SUBSTRING "${xml}" 0 ${length} reason)
    # gtest writes the file and line first, then on the next line the test's own words.
    string(FIND "${reason}" "&#x0A;" line_end)
    if(line_end GREATER_EQUAL 0)
      math(EXPR words_start "${line_end} + 6")
      string(SUBSTRING "${reason}" ${words_start} -1 reason)
    endif()
    string(REGEX REPLACE "&#x0[AD];|&#x09;" " " reason "${reason}")
    string(REPLACE "&quot;" "\"" reason "${reason}")
    string(REPLACE "&apos;" "'" reason "${reason}")
    string(REPLACE "&lt;" "<" reason "${reason}")
    string(REPLACE "&gt;" ">" reason "${reason}")
    string(REPLACE "&amp;" "&" reason "${reason}")
    string(STRIP "${reason}" reason)
    if(reason STREQUAL "")
      set(reason "(no reason given)")
    endif()
    # Counted under a hash of the reason, which may hold characters a CMake list cannot.
    string(MD5 key "${reason}")
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      set(reason_${key} "${reason}")
      list(APPEND keys ${key})
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
    string(FIND "${xml}" "${opening}" at)
  endwhile()
endforeach()

if(keys)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "Skipped tests, by reason:")
  foreach(key IN LISTS keys)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "  ${count_${key}} skipped: ${reason_${key}}")
  endforeach()
endif()
