list(APPEND PORTABLE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/archive_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archive_directory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archive_digest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lzma_decoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/split_parts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/split_digests.cpp)
# The writer deflates on threads, which the setup program's compiler variant does not offer;
# only the builder and the tests need it.
list(APPEND PACKING_SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/entry_encoders.cpp)
list(APPEND WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/block_decoders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exe_file_system.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signed_file.cpp)
# The entry reader, compiled into each program of its own: with QUARRIX_LZMA_ONLY into the image
# for LZMA installers (setup-lzma.exe), which then links no inflate, as it is into the others.
set(ENTRY_READER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/entry_reader.cpp)
