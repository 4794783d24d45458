# Tests of the service manager, backups opened as databases and the upgrade of a server's database.
vestrola_add_gtest(dbservices_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/dbtestutil.h ${CMAKE_CURRENT_LIST_DIR}/dbtestutil.cpp
        ${CMAKE_CURRENT_LIST_DIR}/files/backupopen_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/schema/serverupgrade_test.cpp
    DEPENDS vestrola_clirun vestrola_db vestrola_util)

# The same through the private test server (its ctest fixture).
vestrola_add_gtest(dbserver_tests FBSERVER
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/dbtestutil.h ${CMAKE_CURRENT_LIST_DIR}/dbtestutil.cpp
        ${CMAKE_CURRENT_LIST_DIR}/firebird/serverbackup_test.cpp
    DEPENDS vestrola_db vestrola_util)
