// The setup program's own entry point, in place of mingw-w64's C run-time start-up (crt2.o and
// what it brings from libmingw32, about 7 KB in every installer). msvcrt.dll sets itself up when
// it is loaded; what the start-up did beyond that, the program needs only in the few steps
// below: it reads no argv or environment, has no TLS data, installs no signal handler, and
// links with --disable-auto-import, so it has no pseudo-relocations to apply either.
#include <windows.h>

#include <cstdlib>


extern "C" {

// The tables the linker script builds: -1, the functions, then a null.
extern void (*__CTOR_LIST__[])();
extern void (*__DTOR_LIST__[])();

__declspec(dllimport) void __cdecl __set_app_type(int type);

// Static destructors and atexit handlers go to msvcrt's list, which exit() runs, last
// registered first.
int __cdecl atexit(void(__cdecl* function)())
{
    return _onexit(reinterpret_cast<_onexit_t>(function)) ? 0 : -1;
}

}  // extern "C"

namespace {

// For a GUI program msvcrt reports a run-time error (abort) in a message box, not on a console.
const int kGuiApplication = 2;

void RunDestructorList()
{
    for (void (**function)() = __DTOR_LIST__ + 1; *function; ++function)
        (*function)();
}

// Last entry first, as gcc's start-up does: the linker puts the lowest priority numbers at the
// end, so RestrictDllSearchFirst (101) runs before the global objects' constructors.
void RunConstructorList()
{
    void (**function)() = __CTOR_LIST__ + 1;
    while (*function)
        ++function;
    while (--function != __CTOR_LIST__)
        (*function)();
    atexit(RunDestructorList);
}

}  // namespace

// Where the program starts once its image is unpacked (startup/image_unpacker.cpp); not inlined
// there, since the unpacker's own code stays unpacked.
extern "C" __attribute__((noinline, noreturn)) void StartProgram()
{
    __set_app_type(kGuiApplication);
    // The x87 unit at 64-bit precision, as mingw's start-up leaves it: the background gradient
    // is computed with it.
    __asm__ __volatile__("fninit");
    RunConstructorList();

    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    const int showCommand =
        (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    // WinMain reads the command line in its wide form.
    std::exit(WinMain(GetModuleHandleA(NULL), NULL, NULL, showCommand));
}
