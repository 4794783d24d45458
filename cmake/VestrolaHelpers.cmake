# vestrola_add_library(NAME SOURCES ... DEPENDS ...)
# One static library per source folder; headers are included as "folder/header.h".
function(vestrola_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# Where the private test Firebird server keeps its files (tests/CMakeLists.txt starts and stops it).
set(VESTROLA_FBSERVER_DIR ${PROJECT_BINARY_DIR}/fbserver)

# vestrola_add_gtest(NAME SOURCES ... DEPENDS ... [TIMEOUT s] [TEST_PREFIX p] [FBSERVER])
# A GoogleTest executable registered with CTest test by test. FBSERVER: its tests run while the private test
# Firebird server runs (tests/support/fbserver.sh in <build>/fbserver; read it with tests/support/fbtestserver.h).
function(vestrola_add_gtest name)
    cmake_parse_arguments(ARG "FBSERVER" "TIMEOUT;TEST_PREFIX" "SOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock vestrola_test_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    set(fixture "")
    if(ARG_FBSERVER)
        set(fixture FIXTURES_REQUIRED fbserver)
    endif()
    gtest_discover_tests(${name}
        TEST_PREFIX "${ARG_TEST_PREFIX}"
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${fixture}
                   # One entry only: the discovery writes a list's entries as separate arguments. The build folder
                   # is compiled into the tests (testsupport.h binaryDir()).
                   ENVIRONMENT "VESTROLA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# vestrola_use_fbserver(TEST ...): these CTest tests run while the private test Firebird server runs.
function(vestrola_use_fbserver)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED fbserver)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "VESTROLA_TEST_FBSERVER=${VESTROLA_FBSERVER_DIR}")
endfunction()
