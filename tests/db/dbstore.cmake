# Tests of product storage, sales storage and CSV files.
vestrola_add_gtest(dbstore_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/dbtestutil.h ${CMAKE_CURRENT_LIST_DIR}/dbtestutil.cpp
        ${CMAKE_CURRENT_LIST_DIR}/productstore_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/csv/csvformat_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/csv/csvimportplan_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/store/products_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/store/productmatch_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/store/sales_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/csv/csvfile_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/store/operators_test.cpp
    DEPENDS vestrola_db)
