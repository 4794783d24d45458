# Tests of product storage, sales storage and CSV files.
vestrola_add_gtest(dbstore_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/dbtestutil.h ${CMAKE_CURRENT_LIST_DIR}/dbtestutil.cpp
        ${CMAKE_CURRENT_LIST_DIR}/productstore_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/csvformat_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/csvimportplan_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/products_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/productmatch_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/sales_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/csvfile_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/operators_test.cpp
    DEPENDS vestrola_db)
