list(APPEND PORTABLE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/architecture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_scope.cpp
    ${CMAKE_CURRENT_LIST_DIR}/multibyte.cpp
    ${CMAKE_CURRENT_LIST_DIR}/placeholder_expansion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tasks.cpp)
# Files are read through the wide functions in the setup program, and earlier builders' text is
# converted from the system's code page there; natively the bytes are taken as they are.
if(WIN32)
    list(APPEND PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_file_win32.cpp)
else()
    list(APPEND PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_file_posix.cpp)
endif()
list(APPEND WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/placeholders.cpp)
