list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/folder_security.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_system.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_helpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ini_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_walk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replaced_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_helpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_library.cpp
    ${CMAKE_CURRENT_LIST_DIR}/thread_wait.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reading_order.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_log.cpp)
list(APPEND PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_log_line.cpp ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/trust_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_walk.cpp ${CMAKE_CURRENT_LIST_DIR}/destination_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ini_text.cpp ${CMAKE_CURRENT_LIST_DIR}/environment_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/starter_messages.cpp ${CMAKE_CURRENT_LIST_DIR}/unicode_text.cpp)
# The wide functions' wrappers, for the portable code that reads files on Windows too.
if(WIN32)
    list(APPEND PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/wide_calls.cpp)
endif()
# The image's own run-time support (exceptions, delay-loaded imports): plain code and assembly
# that no exception passes through. Their data in one section each: with a section per
# variable, mingw's gcc puts zero-filled variables into .data sections, which take room in the
# file, rather than into .bss.
set(IMAGE_RUNTIME_SOURCES ${CMAKE_CURRENT_LIST_DIR}/exception_runtime.cpp ${CMAKE_CURRENT_LIST_DIR}/delay_load.cpp)
set_source_files_properties(${IMAGE_RUNTIME_SOURCES} PROPERTIES
    COMPILE_OPTIONS "-fno-lto;-fno-exceptions;-fno-asynchronous-unwind-tables;-fno-data-sections")
# The test hooks (common/test_hooks.h): compiled without QUARRIX_TEST_BUILD into the shipped
# image, with it into the test image and the setup code that the tests link.
set(TEST_HOOK_SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hooks.cpp)
