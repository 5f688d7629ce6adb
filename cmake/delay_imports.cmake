# When Windows starts setup.exe it resolves its static imports before any of its code runs,
# looking in the program's folder too for whatever those DLLs import in turn (Wine does so even
# for the DLLs that Windows keeps in KnownDLLs). So the image imports only kernel32 and the C
# runtime at load time; the other system DLLs are delay-loaded, on their first call, after the
# entry code has restricted the DLL search to the system folder (common/system_library.h).
# SETUP_DELAY_LOADED names the libraries to link in their place.
set(SETUP_DELAY_LOADED)
set(delay_outputs)
foreach(dll user32 gdi32 advapi32 shell32 ole32 oleaut32 comdlg32 shlwapi)
    set(output ${CMAKE_BINARY_DIR}/delay/lib${dll}_delay.a)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DIMPORT_LIB=${CMAKE_FIND_ROOT_PATH}/lib/lib${dll}.a -DDLL=${dll}.dll
                -DOUTPUT=${output} -P ${CMAKE_SOURCE_DIR}/cmake/make_delay_import.cmake
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/make_delay_import.cmake
        VERBATIM)
    list(APPEND delay_outputs ${output})
    list(APPEND SETUP_DELAY_LOADED ${output})
endforeach()
add_custom_target(delay_import_libraries DEPENDS ${delay_outputs})
