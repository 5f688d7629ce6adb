list(APPEND PORTABLE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/safe_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_fallbacks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/language_choice.cpp)
list(APPEND WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/translations.cpp)
