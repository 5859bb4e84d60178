# add_console_tests(TARGET DENSITIES d... [EXPECTED_FAILURES "density|path|message"...]
#                   [ENVIRONMENT var=value...])
#
# Registers each test of a console runner program as a ctest test of its own, once per
# density: the tests are discovered from `TARGET --list` after each build and each is run
# through --test=PATH --density=D (the exact path, whatever it holds; a path that no longer
# names a test is bad usage, so red), so that `ctest -j` spreads them over processes. A
# listed expected failure passes when the test fails with that message and nothing else
# went wrong; any other outcome of it is red.
function(add_console_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DENSITIES;EXPECTED_FAILURES;ENVIRONMENT")
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_console")
    set(config "${base}_config.cmake")
    set(discovered "${base}_tests.cmake")

    # The discovery settings, read by the discovery script at build time.
    set(text "set(PROGRAM [==[$<TARGET_FILE:${target}>]==])\n")
    string(APPEND text "set(PREFIX [==[${target}]==])\nset(OUTPUT [==[${discovered}]==])\n")
    string(APPEND text "set(DENSITIES ${arg_DENSITIES})\nset(ENVIRONMENT)\n")
    foreach(variable ${arg_ENVIRONMENT})
        string(APPEND text "list(APPEND ENVIRONMENT [==[${variable}]==])\n")
    endforeach()
    string(APPEND text "set(EXPECTED_FAILURES)\n")
    foreach(expected ${arg_EXPECTED_FAILURES})
        string(APPEND text "list(APPEND EXPECTED_FAILURES [==[${expected}]==])\n")
    endforeach()
    file(GENERATE OUTPUT "${config}" CONTENT "${text}")

    add_custom_command(OUTPUT "${discovered}"
        COMMAND ${CMAKE_COMMAND} -D CONFIG=${config}
                -P ${PROJECT_SOURCE_DIR}/cmake/DiscoverConsoleTests.cmake
        DEPENDS ${target} "${config}" ${PROJECT_SOURCE_DIR}/cmake/DiscoverConsoleTests.cmake
        COMMENT "Discovering the tests of ${target}"
        VERBATIM)
    add_custom_target(${target}_discover ALL DEPENDS "${discovered}")

    # ctest reads this one; it stands in with a red test until the program has been built.
    set(include_file "${base}_include.cmake")
    file(WRITE "${include_file}"
        "if(EXISTS [==[${discovered}]==])\n"
        "    include([==[${discovered}]==])\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
