list(APPEND PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/action_lines.cpp)
list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/step_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shortcuts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ini_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dll_and_execute.cpp
    ${CMAKE_CURRENT_LIST_DIR}/upgrade_cleanup.cpp
)
