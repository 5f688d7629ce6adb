// The end mark of the image's unwind tables. The image links it after every library, in place
// of crtend.o, which brings the mark in other programs (see the top CMakeLists.txt): ld fails
// on tables that lack one. Compiled without link-time optimisation: top-level assembly would
// otherwise join a partition of the program's own code.
asm(R"(
    .section .eh_frame,"dr"
    .long 0
    .text
)");
