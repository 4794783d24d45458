# The service manager (backup, restore), backups opened as databases and the upgrade of a server's database.
target_sources(vestrola_db PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fbservices.h ${CMAKE_CURRENT_LIST_DIR}/fbservices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backupopen.h ${CMAKE_CURRENT_LIST_DIR}/backupopen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serverupgrade.h ${CMAKE_CURRENT_LIST_DIR}/serverupgrade.cpp)
