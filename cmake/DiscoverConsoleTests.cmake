# Build-time half of add_console_tests (ConsoleTests.cmake): asks the program for its
# tests with --list and writes one add_test per test and density, each running its test
# by exact path (--test). Run with -D CONFIG=file.
#
# A test path may hold anything (blanks, '-', ';', '[', ']==]', quotes, non-ASCII; control
# characters arrive escaped by --list), so no path is ever treated as a CMake list or
# written inside a fixed bracket: lines are cut by hand and each argument gets a bracket
# long enough for its text.
include(${CONFIG})

execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} --list
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --list failed (${result}):\n${errors}")
endif()

# `text` as a bracket argument whose closing bracket does not occur in it, nor begin at
# its end (a text ending in "]=" would close "[=[" early).
function(bracket text variable)
    set(equals "=")
    string(FIND "${text}]" "]${equals}]" found)
    while(NOT found EQUAL -1)
        string(APPEND equals "=")
        string(FIND "${text}]" "]${equals}]" found)
    endwhile()
    set(${variable} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# Regular-expression text that matches `text` literally; a ';' is matched by '.', since
# ctest reads the property as a list of expressions.
function(literal_regex text variable)
    string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" escaped "${text}")
    string(REPLACE ";" "." escaped "${escaped}")
    set(${variable} "${escaped}" PARENT_SCOPE)
endfunction()

set(content "# Written by DiscoverConsoleTests.cmake from `${PROGRAM} --list`.\n")
bracket("${PROGRAM}" program)
bracket("${ENVIRONMENT}" environment)
# Entries "density|path|message"; a path holding '|' cannot be an expected failure.
list(LENGTH EXPECTED_FAILURES expected_count)
set(indices)
if(expected_count GREATER 0)
    math(EXPR last "${expected_count} - 1")
    foreach(i RANGE ${last})
        list(APPEND indices ${i})
    endforeach()
endif()
foreach(density ${DENSITIES})
    set(rest "${listing}")
    while(NOT rest STREQUAL "")
        string(FIND "${rest}" "\n" end)
        if(end EQUAL -1)
            set(test "${rest}")
            set(rest "")
        else()
            string(SUBSTRING "${rest}" 0 ${end} test)
            math(EXPR next "${end} + 1")
            string(SUBSTRING "${rest}" ${next} -1 rest)
        endif()
        if(test STREQUAL "")
            continue()
        endif()
        bracket("${PREFIX}.${test}.at${density}" name)
        bracket("--test=${test}" choice)
        string(APPEND content "add_test(${name} ${program} ${choice} --density=${density})\n")
        string(APPEND content
            "set_tests_properties(${name} PROPERTIES ENVIRONMENT ${environment})\n")
        foreach(i ${indices})
            list(GET EXPECTED_FAILURES ${i} expected)
            string(FIND "${expected}" "|" first_bar)
            string(SUBSTRING "${expected}" 0 ${first_bar} expected_density)
            math(EXPR after "${first_bar} + 1")
            string(SUBSTRING "${expected}" ${after} -1 expected)
            string(FIND "${expected}" "|" second_bar)
            string(SUBSTRING "${expected}" 0 ${second_bar} expected_test)
            math(EXPR after "${second_bar} + 1")
            string(SUBSTRING "${expected}" ${after} -1 expected_message)
            if(expected_density STREQUAL density AND expected_test STREQUAL test)
                # The test's own failure, then a summary of exactly one failed test.
                literal_regex("FAIL  ${test} " line)
                literal_regex(": ${expected_message}" message)
                literal_regex("FAILED: 1 test, 0 passed, 1 failure, 0 errors" summary)
                bracket("${line}.*${message}.*${summary} " pass)
                string(APPEND content
                    "set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION ${pass})\n")
            endif()
        endforeach()
    endwhile()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
