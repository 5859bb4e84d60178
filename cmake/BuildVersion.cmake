# Writes the source that records the program's version: the project's version and, when
# the sources are a Git checkout, the commit (marked "modified" with uncommitted changes).
# Run at every build so that a new commit shows at once; the file is rewritten only when
# its text changes, so an unchanged version rebuilds nothing.
# Needs: SOURCE_DIR, OUTPUT, VERSION, PACKAGE.
set(COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        set(COMMIT "")
    else()
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain
                                --untracked-files=no
                        OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND NOT changes STREQUAL "")
            string(APPEND COMMIT ", modified")
        endif()
    endif()
endif()
set(FULL_VERSION "${VERSION}")
if(NOT COMMIT STREQUAL "")
    set(FULL_VERSION "${VERSION} (commit ${COMMIT})")
endif()
set(text "// Generated at build time by cmake/BuildVersion.cmake; do not edit.
#include \"platform/system/Version.h\"

namespace sys {

std::string_view ProjectVersion() { return \"${VERSION}\"; }
std::string_view ProgramVersion() { return \"${FULL_VERSION}\"; }
std::string_view PackageName() { return \"${PACKAGE}\"; }

} // namespace sys
")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
else()
    set(old "")
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
