# Product storage, sales storage and CSV files: part of the database layer library.
target_sources(vestrola_db PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/productcolumns.h
    ${CMAKE_CURRENT_LIST_DIR}/productsql.h ${CMAKE_CURRENT_LIST_DIR}/salessql.h
    ${CMAKE_CURRENT_LIST_DIR}/textnumbers.h
    ${CMAKE_CURRENT_LIST_DIR}/prodbasecheck.h ${CMAKE_CURRENT_LIST_DIR}/prodbasecheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/productkeyindex.h ${CMAKE_CURRENT_LIST_DIR}/productkeyindex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/productstore.h ${CMAKE_CURRENT_LIST_DIR}/productstore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/productmatch.h ${CMAKE_CURRENT_LIST_DIR}/productmatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/productgroups.h ${CMAKE_CURRENT_LIST_DIR}/productgroups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csvcodetables.h ${CMAKE_CURRENT_LIST_DIR}/csvcodetables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csvformat.h ${CMAKE_CURRENT_LIST_DIR}/csvformat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csvtext.cpp ${CMAKE_CURRENT_LIST_DIR}/csvlineparser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csvlineformatter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csvimportplan.h ${CMAKE_CURRENT_LIST_DIR}/csvimportplan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tdbhelper_products.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tdbhelper_sales.cpp
    ${CMAKE_CURRENT_LIST_DIR}/salesjournal.h ${CMAKE_CURRENT_LIST_DIR}/tdbhelper_journal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tdbhelper_csv.cpp)
