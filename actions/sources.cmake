list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pending_steps.cpp
)
