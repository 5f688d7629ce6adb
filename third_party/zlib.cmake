# zlib's inflate and crc32 for the setup program's image, from zlib 1.2.12 (the copy that
# Debian's binutils-source carries; licence in zlib/README), only the files the reader needs.
# Built for size: -Os in sections the linker can drop, no unwind tables (no exception passes
# through zlib), and the CRC and fixed Huffman tables computed at first use instead of stored
# (DYNAMIC_CRC_TABLE, BUILDFIXED), which saves 6.5 KB. BUILDFIXED builds its tables without a
# lock, which is safe here: the program inflates on one thread at a time, and the main thread
# extracts the project file and the catalogue before any worker starts.
# The tests and the builder link the system's zlib, which has the same interface.
set(ZLIB_INFLATE_DIR ${CMAKE_CURRENT_LIST_DIR}/zlib)
add_library(zlib_inflate STATIC
    ${ZLIB_INFLATE_DIR}/adler32.c
    ${ZLIB_INFLATE_DIR}/crc32.c
    ${ZLIB_INFLATE_DIR}/inffast.c
    ${ZLIB_INFLATE_DIR}/inflate.c
    ${ZLIB_INFLATE_DIR}/inftrees.c
    ${ZLIB_INFLATE_DIR}/zutil.c)
target_include_directories(zlib_inflate SYSTEM BEFORE PUBLIC ${ZLIB_INFLATE_DIR})
target_compile_definitions(zlib_inflate PRIVATE DYNAMIC_CRC_TABLE BUILDFIXED)
target_compile_options(zlib_inflate PRIVATE -fno-asynchronous-unwind-tables)
