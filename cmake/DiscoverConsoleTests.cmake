# Build-time half of add_console_tests (ConsoleTests.cmake): asks the program for its
# tests with --list and writes one add_test per test and density. Run with -D CONFIG=file.
include(${CONFIG})

execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} --list
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --list failed (${result}):\n${errors}")
endif()
string(REPLACE "\n" ";" tests "${listing}")

# Regular-expression text that matches `text` literally.
function(literal_regex text variable)
    string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" escaped "${text}")
    set(${variable} "${escaped}" PARENT_SCOPE)
endfunction()

set(content "# Written by DiscoverConsoleTests.cmake from `${PROGRAM} --list`.\n")
foreach(density ${DENSITIES})
    foreach(test ${tests})
        if(test STREQUAL "")
            continue()
        endif()
        set(name "${PREFIX}.${test}.at${density}")
        string(APPEND content "add_test([==[${name}]==] [==[${PROGRAM}]==] "
                              "[==[--filter=${test}]==] [==[--density=${density}]==])\n")
        string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT "
                              "[==[${ENVIRONMENT}]==])\n")
        foreach(expected ${EXPECTED_FAILURES})
            string(REPLACE "|" ";" parts "${expected}")
            list(GET parts 0 expected_density)
            list(GET parts 1 expected_test)
            list(GET parts 2 expected_message)
            if(expected_density STREQUAL density AND expected_test STREQUAL test)
                # The test's own failure, then a summary of exactly one failed test.
                literal_regex("FAIL  ${test} " line)
                literal_regex(": ${expected_message}" message)
                literal_regex("FAILED: 1 test, 0 passed, 1 failure, 0 errors" summary)
                string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES "
                    "PASS_REGULAR_EXPRESSION [==[${line}.*${message}.*${summary} ]==])\n")
            endif()
        endforeach()
    endforeach()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
