# Tests of product storage, sales storage and CSV files.
vestrola_add_gtest(dbstore_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/csvformat_test.cpp ${CMAKE_CURRENT_LIST_DIR}/csvimportplan_test.cpp
    DEPENDS vestrola_db)
