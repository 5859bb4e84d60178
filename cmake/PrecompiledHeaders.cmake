# The standard library, Qt and GoogleTest headers most of our sources include, parsed once
# per family of targets instead of once per source file. precompile_project_headers(),
# called once every target exists, gives each of our libraries and programs the header of
# its family. One library per family compiles it and the others reuse it, which the
# compilers accept only with the same code model (-fPIC comes with Qt) and the same
# optimisation, so the families follow what a target links and where it lies:
#   std       no Qt (platform/system, testing, report, console and their programs)
#   qt        Qt Widgets (the other libraries and the programs)
#   qtcore    Qt without its widgets: GCC refuses a header compiled with QT_WIDGETS_LIB
#             defined where it is not
#   std_test, qt_test, qtcore_test   the same for the test code under tests/, with
#             GoogleTest, compiled with TEST_CODE_OPTIONS (unoptimised)
# GCC before 13 drops the standard library's own `#pragma GCC diagnostic` from a
# precompiled header, so an optimised build warns (-Warray-bounds) inside std::string; there
# only the unoptimised test code uses them and the rest is parsed as usual.
option(PRECOMPILED_HEADERS "Precompile the common standard library, Qt and GoogleTest headers"
       ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(PCH_FOR_OPTIMISED_CODE OFF)
else()
    set(PCH_FOR_OPTIMISED_CODE ON)
endif()

# The test code is compiled unoptimised in every build: it is glue around the code under
# test, which keeps the build's own optimisation, and it is most of what a build compiles
# (GoogleTest's and Qt's templates in every test file).
set(TEST_CODE_OPTIONS -O0)
include(${CMAKE_CURRENT_LIST_DIR}/ProjectTargets.cmake)

set(PCH_HEADERS_std
    <algorithm> <array> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <optional> <set> <span> <sstream>
    <stdexcept> <string> <string_view> <unordered_map> <utility> <vector>)
set(PCH_HEADERS_qtcore ${PCH_HEADERS_std}
    <QByteArray> <QDir> <QFile> <QFileInfo> <QProcess> <QString> <QStringList> <QTemporaryDir>)
set(PCH_HEADERS_qt ${PCH_HEADERS_qtcore}
    <QAction> <QApplication> <QHeaderView> <QImage> <QLabel> <QMainWindow> <QPainter>
    <QPlainTextEdit> <QPointer> <QScreen> <QSplitter> <QTimer> <QTreeView> <QTreeWidget>
    <QWidget>)
set(PCH_HEADERS_std_test ${PCH_HEADERS_std} <gtest/gtest.h>)
set(PCH_HEADERS_qt_test ${PCH_HEADERS_qt} <gtest/gtest.h>)
set(PCH_HEADERS_qtcore_test ${PCH_HEADERS_qtcore} <gtest/gtest.h>)

# A family's header is compiled by a library of its own that holds nothing else, so that no
# library waits for another's header and no link of ours turns into a cycle.
set(PCH_LINKS_std)
set(PCH_LINKS_std_test GTest::gtest)
set(PCH_LINKS_qt Qt6::Widgets)
set(PCH_LINKS_qt_test Qt6::Widgets GTest::gtest)
set(PCH_LINKS_qtcore Qt6::Core)
set(PCH_LINKS_qtcore_test Qt6::Core GTest::gtest)

function(precompile_headers target family)
    if(NOT PRECOMPILED_HEADERS)
        return()
    endif()
    if(NOT DEFINED PCH_HEADERS_${family})
        message(FATAL_ERROR "precompile_headers: no family '${family}'")
    endif()
    if(NOT family MATCHES "_test$" AND NOT PCH_FOR_OPTIMISED_CODE)
        return()
    endif()
    set(donor pch_${family})
    if(NOT TARGET ${donor})
        set(source ${PROJECT_BINARY_DIR}/${donor}.cpp)
        file(CONFIGURE OUTPUT ${source}
             CONTENT "// The library that compiles the ${family} family's header.\n")
        if(family MATCHES "_test$" AND NOT TARGET GTest::gtest)
            find_package(GTest REQUIRED) # the tests found it in their own folder only
        endif()
        add_library(${donor} STATIC ${source})
        target_link_libraries(${donor} PRIVATE ${PCH_LINKS_${family}})
        if(family MATCHES "_test$")
            target_compile_options(${donor} PRIVATE ${TEST_CODE_OPTIONS})
        endif()
        target_precompile_headers(${donor} PRIVATE ${PCH_HEADERS_${family}})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
    if(family MATCHES "_test$")
        # A test program that does not link GoogleTest (a stand-in, a probe) still reads
        # the header as it was compiled.
        target_compile_options(${target} PRIVATE
            $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
    endif()
endfunction()

# Whether `target` links Qt (directly or through our libraries), and whether it is test code.
function(_pch_family target result)
    set(pending ${target})
    set(seen)
    set(qt OFF)
    set(widgets OFF)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        if(current MATCHES "^Qt6?::")
            set(qt ON)
            if(current MATCHES "^Qt6?::Widgets$")
                set(widgets ON)
            endif()
            continue()
        endif()
        get_target_property(imported ${current} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(links ${current} LINK_LIBRARIES)
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            if(link AND NOT link MATCHES "^\\$<")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    is_test_code(${target} test_code)
    if(qt AND NOT widgets)
        set(qt_family qtcore)
    else()
        set(qt_family qt)
    endif()
    if(NOT qt)
        set(qt_family std)
    endif()
    if(test_code)
        set(${result} ${qt_family}_test PARENT_SCOPE)
    else()
        set(${result} ${qt_family} PARENT_SCOPE)
    endif()
endfunction()

# Every library and program of the project, in the order the directories were added, so a
# family's first target is its lowest library.
function(precompile_project_headers)
    project_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources EXCLUDE REGEX "qrc_|\\.qrc$") # Qt's resources: no headers
        if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE"
           OR (type STREQUAL "OBJECT_LIBRARY" AND sources))
            _pch_family(${target} family)
            precompile_headers(${target} ${family})
        endif()
    endforeach()
endfunction()
