list(APPEND PORTABLE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/architecture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_scope.cpp
    ${CMAKE_CURRENT_LIST_DIR}/multibyte.cpp
    ${CMAKE_CURRENT_LIST_DIR}/placeholder_expansion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tasks.cpp)
# The setup program scans text in the system's ANSI code page; the builder reads it as single-byte.
if(WIN32)
    list(APPEND PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/lead_byte_win32.cpp)
else()
    list(APPEND PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/lead_byte_single.cpp)
endif()
list(APPEND WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/placeholders.cpp)
