list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/background_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_sequence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_dpi.cpp
)
