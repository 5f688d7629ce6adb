list(APPEND PORTABLE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/undo_records.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_merge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keep_on_upgrade.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installation_record.cpp
    ${CMAKE_CURRENT_LIST_DIR}/self_removal_batch.cpp)
list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/installation_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uninstall_logger.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uninstaller_mode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uninstall_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/removal_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_journal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hand_over.cpp
    ${CMAKE_CURRENT_LIST_DIR}/self_removal.cpp
)
