# The image tree links with ld's own default script changed in four ways:
# - Every section of a PE image takes whole 512-byte blocks of the file, so the C runtime's
#   start-up tables (.CRT) and the TLS template (.tls) go into .data and the unwind tables
#   (.eh_frame) into .rdata: three sections' slack, about 1.5 KB. The image has no TLS data (its
#   entry point sets up none), so the empty template need not start the section. The import
#   tables (.idata), written by the loader and so writable like .data, go into .data too:
#   another 512 bytes; those of the loader at its start, those of the delay-loaded functions at
#   its end (see the unpacker's section below). Without a
#   section named .idata, ld takes the import directory's bounds from symbols named after the
#   parts (.idata$2 ...), which hold addresses relative to the image base. They stay relative
#   to .data, not ABSOLUTE: ld makes no base relocation for a reference to an absolute symbol
#   of such a name, and the delay-load stubs refer to their import slots by section .idata$5.
# - The unwind tables lie between setup_eh_frame_start and setup_eh_frame_end, where the
#   image's exception support (common/exception_runtime.cpp) reads them, at the end of .rdata,
#   where the packer finds them (cmake/pack_image.py).
# - Unwind tables are kept only for code that exceptions pass through: the program's own. The
#   C runtime's start-up and libgcc's helpers only ever return normally to their callers; an
#   exception that reached the start-up code would end the program either way.
# - The unpacker's code (startup/image_unpacker.cpp) has a section of its own, .unpack, right
#   before the code: the packer (cmake/pack_image.py) leaves it as linked and makes one section
#   of the two, and leaves the start of .data up to the unpacker's descriptor
#   (.data_packed_image) as linked too: the loader's import tables. The import lookup tables
#   (.idata$4), which the loader is told not to read, lie behind the descriptor.
# Where the default script does not read as expected, the image keeps it unchanged and the
# link fails for want of the table bounds.
set(SETUP_LINKER_SCRIPT)
execute_process(COMMAND ${CMAKE_LINKER} --verbose OUTPUT_VARIABLE verbose RESULT_VARIABLE failed)
string(FIND "${verbose}" "==================================================" first)
string(FIND "${verbose}" "==================================================" last REVERSE)

# The contents of the output section that begins with header, up to its closing brace line.
function(take_section script header out_script out_body)
    string(FIND "${script}" "${header}" start)
    if(start EQUAL -1)
        set(${out_body} "" PARENT_SCOPE)
        return()
    endif()
    string(SUBSTRING "${script}" ${start} -1 rest)
    string(FIND "${rest}" "\n  }\n" end)
    math(EXPR length "${end} + 5")
    string(SUBSTRING "${rest}" 0 ${length} section)
    string(FIND "${section}" "{" open)
    math(EXPR open "${open} + 1")
    math(EXPR body_length "${end} - ${open}")
    string(SUBSTRING "${section}" ${open} ${body_length} body)
    string(REPLACE "${section}" "" script "${script}")
    set(${out_script} "${script}" PARENT_SCOPE)
    set(${out_body} "${body}" PARENT_SCOPE)
endfunction()

set(no_unwind_tables "  /DISCARD/ :
  {
    *libmingw32.a:*(.eh_frame)
    *libmingwex.a:*(.eh_frame)
    *libgcc.a:*(.eh_frame)
    *libmsvcrt.a:*(.eh_frame)
    *libstdc++.a:*(.eh_frame)
  }
")

if(NOT failed AND first GREATER -1 AND last GREATER first)
    math(EXPR start "${first} + 51")
    math(EXPR length "${last} - ${start}")
    string(SUBSTRING "${verbose}" ${start} ${length} script)
    take_section("${script}" "  .CRT BLOCK(__section_alignment__) :" script crt)
    take_section("${script}" "  .tls BLOCK(__section_alignment__) :" script tls)
    take_section("${script}" "  .eh_frame BLOCK(__section_alignment__) :" script eh_frame)
    take_section("${script}" "  .idata BLOCK(__section_alignment__) :" script idata)
    set(data_anchor "  .data BLOCK(__section_alignment__) :\n  {\n")
    set(rdata_anchor "    . = ALIGN(4);\n    __rt_psrelocs_start = .;\n")
    string(FIND "${script}" "${data_anchor}" data_at)
    string(FIND "${script}" "${rdata_anchor}" rdata_at)
    set(data_end "    *(.data_cygwin_nocopy)\n")
    string(FIND "${script}" "${data_end}" data_end_at)
    string(FIND "${idata}" "    KEEP (SORT(*)(.idata$4))\n" lookup_at)
    set(text_address "__image_base__ + ( __section_alignment__ < 0x1000 ? . : __section_alignment__ )")
    set(text_anchor "  .text  ${text_address} :\n")
    string(FIND "${script}" "${text_anchor}" text_at)
    if(crt AND tls AND eh_frame AND idata AND data_at GREATER -1 AND rdata_at GREATER -1
       AND data_end_at GREATER -1 AND lookup_at GREATER -1 AND text_at GREATER -1)
        # mingw's TLS initialisers sit in .CRT$XD* sections that the default script leaves to
        # the orphan rule; they go beside the other tables.
        string(REPLACE "    ___crt_xl_start__ = . ;"
               "    KEEP (*(SORT(.CRT$XD*)))\n    ___crt_xl_start__ = . ;" crt "${crt}")
        foreach(part 2 4 5 6)
            string(REPLACE "    KEEP (SORT(*)(.idata$${part}))"
                   "    \".idata$${part}\" = . - __image_base__;\n    KEEP (SORT(*)(.idata$${part}))" idata "${idata}")
        endforeach()
        # The delay-loaded functions' tables are no concern of the loader: they go behind the
        # data, into the part of .data that is packed; the loader's import tables and the
        # unpacker's descriptor come first, in the part that stays as linked.
        set(delay_idata)
        foreach(part 2 3 4 5 6 7)
            string(REPLACE "    KEEP (SORT(*)(.idata$${part}))"
                   "    KEEP (SORT(*)(EXCLUDE_FILE (*_delay.a:*) .idata$${part}))" idata "${idata}")
            string(APPEND delay_idata "    KEEP (SORT(*_delay.a:*)(.idata$${part}))\n")
        endforeach()
        # The loader reads the names to look up from the address table itself (the packer sets
        # each DLL's lookup table pointer to 0), so the lookup tables go behind the descriptor,
        # into the part of .data that is packed; the bounds of the import directory stay as ld
        # computes them from the ".idata$4" symbol.
        set(lookup_tables "    KEEP (SORT(*)(EXCLUDE_FILE (*_delay.a:*) .idata$4))\n")
        string(REPLACE "${lookup_tables}" "" idata "${idata}")
        string(REPLACE "${data_anchor}"
               "${data_anchor}${idata}\n    KEEP (*(.data_packed_image))\n${lookup_tables}${tls}\n${crt}\n" script "${script}")
        # The unpacker's code in a section of its own, the first, right before the code: it stays
        # as linked while the code and the read-only data are packed, and the packer joins the
        # two into one section (cmake/pack_image.py).
        string(REPLACE "${text_anchor}"
               "  .unpack ${text_address} :\n  {\n    KEEP (*(.unpack))\n  }\n  .text BLOCK(__section_alignment__) :\n"
               script "${script}")
        string(REPLACE "${data_end}" "${data_end}${delay_idata}" script "${script}")
        # Before every other statement, so that no later pattern takes these first.
        string(REPLACE "SECTIONS\n{\n" "SECTIONS\n{\n${no_unwind_tables}" script "${script}")
        # Before the pseudo-relocation list, whose start is computed back from its end.
        string(REPLACE "${rdata_anchor}"
               "    . = ALIGN(4);\n    _setup_eh_frame_start = .;${eh_frame}    _setup_eh_frame_end = .;\n${rdata_anchor}"
               script "${script}")
        set(SETUP_LINKER_SCRIPT ${CMAKE_BINARY_DIR}/setup_image.ld)
        file(WRITE ${SETUP_LINKER_SCRIPT} "${script}")
    endif()
endif()
