# Makes a delay-load import library for one system DLL from the toolchain's ordinary import
# library: every function it names, imported by undecorated name, loaded on first call.
#   cmake -DIMPORT_LIB=libuser32.a -DDLL=user32.dll -DOUTPUT=libuser32_delay.a -P make_delay_import.cmake
execute_process(COMMAND i686-w64-mingw32-nm -g --defined-only ${IMPORT_LIB}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " T _[^\n]+" functions "${symbols}")
set(definition "LIBRARY ${DLL}\nEXPORTS\n")
foreach(function IN LISTS functions)
    string(REGEX REPLACE "^ T _" "" function "${function}")
    string(APPEND definition "${function}\n")
endforeach()
file(WRITE ${OUTPUT}.def "${definition}")
execute_process(COMMAND i686-w64-mingw32-dlltool --kill-at --input-def ${OUTPUT}.def
                        --output-delaylib ${OUTPUT} --dllname ${DLL}
                COMMAND_ERROR_IS_FATAL ANY)
