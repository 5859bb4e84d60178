# What the build steps that act on every target once they all exist (the precompiled
# headers, libFuzzer's coverage) need to know of them.

# The test code: what lies under tests/, but for the fuzz harnesses, which are built as the
# code they fuzz is, and the libraries that compile the test code's precompiled headers
# (pch_<family>_test, see PrecompiledHeaders.cmake).
set(TEST_CODE_DIR ${PROJECT_SOURCE_DIR}/tests)

# Every target defined in `directory` and below it, in the order the directories were added.
function(project_targets directory result)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        project_targets(${child} more)
        list(APPEND targets ${more})
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Whether `target` is test code (see TEST_CODE_DIR).
function(is_test_code target result)
    get_target_property(source_dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX TEST_CODE_DIR "${source_dir}" test_code)
    if(source_dir MATCHES "/tests/fuzz(/|$)")
        set(test_code OFF)
    endif()
    if(target MATCHES "^pch_.+_test$")
        set(test_code ON)
    endif()
    set(${result} ${test_code} PARENT_SCOPE)
endfunction()
