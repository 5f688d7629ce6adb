list(APPEND PORTABLE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/archive_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archive_directory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archive_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/split_parts.cpp)
list(APPEND WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/exe_file_system.cpp)
