# vestrola_add_library(NAME SOURCES ... DEPENDS ...)
# One static library per source folder; headers are included as "folder/header.h".
function(vestrola_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# vestrola_add_gtest(NAME SOURCES ... DEPENDS ... [TIMEOUT s] [TEST_PREFIX p])
# A GoogleTest executable registered with CTest test by test.
function(vestrola_add_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT;TEST_PREFIX" "SOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock vestrola_test_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${name}
        TEST_PREFIX "${ARG_TEST_PREFIX}"
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "VESTROLA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VESTROLA_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
