# libFuzzer's coverage (-fsanitize=fuzzer-no-link) for the code the harnesses can reach: every
# library and program of the project and the harnesses themselves, but not the test code,
# which no harness runs (instrumenting it took a quarter of the fuzz build's compile time
# and slowed its tests). fuzz_coverage(), called once every target and every precompiled
# header's library exists, gives it to them; a precompiled header is read only with the
# options it was compiled with, so the test code's headers go without it too.
include(${CMAKE_CURRENT_LIST_DIR}/ProjectTargets.cmake)

function(fuzz_coverage)
    project_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        is_test_code(${target} test_code)
        if(NOT test_code)
            target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
        endif()
    endforeach()
endfunction()
