list(APPEND PORTABLE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packed_image.cpp
)
list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/archive_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/globals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/elevation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/error_reporting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setup_kind.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/product_identity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/split_join.cpp
    ${CMAKE_CURRENT_LIST_DIR}/split_stages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/starter_channel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/task_choice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unattended.cpp
)
