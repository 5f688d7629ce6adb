list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/path_helpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_helpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_library.cpp
    ${CMAKE_CURRENT_LIST_DIR}/thread_wait.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_log.cpp)
list(APPEND PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_log_line.cpp)
