# zlib's inflate and crc32 for the setup program's image, taken at configure time from the zlib
# tree inside Debian's binutils-source package (/usr/src/binutils/binutils-*.tar.xz; licence in
# its zlib/README), only the files the reader needs, each checked against the digest below so a
# changed package cannot slip other code into the image.
# Built for size: -Os in sections the linker can drop, no unwind tables (no exception passes
# through zlib), and the CRC and fixed Huffman tables computed at first use instead of stored
# (DYNAMIC_CRC_TABLE, BUILDFIXED), which saves 6.5 KB. The CRC table is built under zlib's own
# once(); BUILDFIXED builds its tables without a lock, so the program builds them
# (CEntryReader::PrepareInflate) before its block decoders inflate side by side.
# The tests and the builder link the system's zlib, which has the same interface.
set(ZLIB_INFLATE_FILES
    adler32.c d7f1b6e44fee20ab41cef1d650776a039a2348935eb96bcbd294a4096139be3a
    crc32.c 9f7378a776a91bbb5f6f75fd09a959c334dcbf7a3fc4a4d8a8785c830f77b23c
    inffast.c 41d93aefdbfee5455809130af74fcc76cf7259b1aa8b34d0060d14e57463e8bb
    inflate.c a268c9231441898893c0e2212c5304625c88d12371f1c09fcd2b2a7a54d57d43
    inftrees.c 14a07279ef4c2e7c176a3d5571c45fcffb223b327b92e66a0f5c41d52bef8b9e
    zutil.c b5d725d43b43317c2b7c8fcc9622b0c7861f0f963c3da33f0b2c55cfffbcc448
    inffast.h 7d8c1c873ce9bc346ad6005bb9d75cce5c6352aaf7395385be216a9452a34908
    inflate.h e8d4a51b07694bf48cb91979c19974cf6a5ab0b8a09d26ec0d14df349230673e
    inftrees.h c510b36402784b1f898be3b049b923469aa92701de2d9195aed19f6b65c0dce2
    zconf.h 9c0087f31cd45fe4bfa0ca79b51df2c69d67c44f2fbb2223d7cf9ab8d971c360
    zlib.h 045cf777c6c9109b28ddcf3a413c5ca15e39fc513c13ef87bd9a3132a59d1b51
    zutil.h ae060141efbf6856488e646075e564c33b0fc429ec80f5fc9b1134e967d711a9
    gzguts.h fa85c9dabe24e42ba95c702870416ff67ecc58906321f8e74b72a50dfd7df400)
set(ZLIB_INFLATE_DIR ${CMAKE_BINARY_DIR}/zlib-from-binutils)

# True in out when every file is in the folder with its digest.
function(zlib_files_check out)
    set(ok TRUE)
    set(files ${ZLIB_INFLATE_FILES})
    while(files)
        list(POP_FRONT files name digest)
        set(actual "")
        if(EXISTS ${ZLIB_INFLATE_DIR}/${name})
            file(SHA256 ${ZLIB_INFLATE_DIR}/${name} actual)
        endif()
        if(NOT actual STREQUAL digest)
            set(ok FALSE)
        endif()
    endwhile()
    set(${out} ${ok} PARENT_SCOPE)
endfunction()

zlib_files_check(zlib_ready)
if(NOT zlib_ready)
    file(GLOB binutils_tarballs /usr/src/binutils/binutils-*.tar.xz)
    list(LENGTH binutils_tarballs found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "zlib for the setup program comes from the binutils-source package: install it (scripts/deps.sh)")
    endif()
    get_filename_component(top ${binutils_tarballs} NAME)
    string(REPLACE ".tar.xz" "" top ${top})
    set(members)
    set(files ${ZLIB_INFLATE_FILES})
    while(files)
        list(POP_FRONT files name digest)
        list(APPEND members ${top}/zlib/${name})
    endwhile()
    file(REMOVE_RECURSE ${ZLIB_INFLATE_DIR})
    file(MAKE_DIRECTORY ${ZLIB_INFLATE_DIR})
    execute_process(COMMAND tar -xJf ${binutils_tarballs} -C ${ZLIB_INFLATE_DIR} --strip-components=2 ${members}
                    RESULT_VARIABLE extracted)
    zlib_files_check(zlib_ready)
    if(NOT extracted EQUAL 0 OR NOT zlib_ready)
        message(FATAL_ERROR "${binutils_tarballs}: its zlib files are missing or not the ones this build expects")
    endif()
endif()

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
