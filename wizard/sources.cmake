list(APPEND PORTABLE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/destination_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gradient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/licence_text.cpp
)
list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/background_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/destination_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/disk_space.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_sequence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wizard_controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wizard_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_dpi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scope_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/choice_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/language_page.cpp
)
