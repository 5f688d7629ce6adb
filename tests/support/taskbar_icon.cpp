/*
 * Reads the icon images Wine publishes for a window on its X window and compares them with the
 * icon resources in a program file. TaskbarIcons finds the X window through a window property,
 * runs xprop through /bin/sh, waits for its output file and parses the decimal numbers into images
 * of width, height and pixels. ProgramIcon draws a resource at a given size into 32-bit rows, and
 * PictureMismatch compares two images pixel by pixel. ProgramIconsMismatch joins these for the 32-
 * and 16-pixel icons and returns the first difference as text, or an empty string.
 */
#include "support/taskbar_icon.h"

#include <stdio.h>
#include <stdlib.h>

#include "resources/resource.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

namespace testing_support {

namespace {

// xprop's numbers for the property of the X window, as text ("_NET_WM_ICON = 32, 32, 0, ...");
// empty, with *problem set, when xprop gave nothing. Wine starts a Unix program as it starts a
// Windows one, but without the standard handles it was given: the output goes through a file in
// the Unix /tmp (Z:\tmp), named when it is complete.
std::string ReadIconProperty(unsigned long xWindow, std::string* problem)
{
    // Counts reads in this process; together with the process id it gives each read its own output
    // file.
    static int serial;
    char name[64];
    snprintf(name, sizeof name, "quarrix-icon-%lu-%d", GetCurrentProcessId(), ++serial);
    const std::string unixPath = std::string("/tmp/") + name;
    const std::string windowsPath = std::string("Z:\\tmp\\") + name;
    char window[32];
    snprintf(window, sizeof window, "0x%lx", xWindow);
    // xprop writes to a .part file that the shell renames only after xprop ends, so the wait
    // below, which looks for the final name, sees a complete file; 2>&1 puts xprop's error text in
    // the same file, from where it can reach *problem.
    std::string command = std::string("sh -c \"xprop -id ") + window + " -notype 32c _NET_WM_ICON >" + unixPath +
                          ".part 2>&1; mv " + unixPath + ".part " + unixPath + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA("Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        *problem = "/bin/sh could not be started";
        return "";
    }
    // Neither handle is needed, because the end of the run is seen through the output file.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string text;
    // Waits up to 10 seconds for the renamed file; a failed read counts the same as no file.
    if (!WaitUntil(10000, [&] { return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; }) ||
        !ReadWholeFile(windowsPath, &text)) {
        *problem = "xprop wrote nothing";
        return "";
    }
    // The file is deleted only after it was read.
    DeleteFileA(windowsPath.c_str());
    // The text is still returned here, but with *problem set, which ends the retries in
    // TaskbarIcons.
    if (text.find("_NET_WM_ICON =") == std::string::npos)
        *problem = "xprop (x11-utils, scripts/deps.sh) read no icon: " + text;
    return text;
}

// Takes the numbers after the first '=' as a run of images, each given as width, height and then
// width times height pixels. Example: "= 2, 1, 5, 6, 1, 1, 7" gives a 2x1 image {5, 6} and a 1x1
// image {7}.
std::vector<IconPixels> ParseIconProperty(const std::string& text)
{
    std::vector<IconPixels> icons;
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return icons;
    std::vector<std::uint32_t> numbers;
    const char* at = text.c_str() + equals + 1;
    // Skips blanks and commas, then reads one decimal number; the first place where no number
    // starts, such as the end of the text, ends the list.
    for (char* end;; at = end) {
        while (*at == ' ' || *at == ',')
            ++at;
        const unsigned long number = strtoul(at, &end, 10);
        if (end == at)
            break;
        numbers.push_back(static_cast<std::uint32_t>(number));
    }
    for (size_t i = 0; i + 2 <= numbers.size();) {
        IconPixels icon;
        icon.width = static_cast<int>(numbers[i]);
        icon.height = static_cast<int>(numbers[i + 1]);
        const size_t count = static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height);
        i += 2;
        // A zero-sized image, or one whose pixels run past the numbers read, ends the parse and
        // keeps the images already complete.
        if (count == 0 || i + count > numbers.size())
            break;
        icon.argb.assign(numbers.begin() + static_cast<std::ptrdiff_t>(i),
                         numbers.begin() + static_cast<std::ptrdiff_t>(i + count));
        icons.push_back(icon);
        i += count;
    }
    return icons;
}

// The pointer points into icons, so it is valid only while that vector lives unchanged.
const IconPixels* IconOfSize(const std::vector<IconPixels>& icons, int size)
{
    for (const IconPixels& icon : icons) {
        if (icon.width == size && icon.height == size)
            return &icon;
    }
    return nullptr;
}

// Where both are opaque the colours must match, and what is clear in one is clear in the other.
std::string PictureMismatch(const IconPixels& shown, const IconPixels& program, const std::string& which)
{
    // Different sizes, or an empty program picture from a failed ProgramIcon, count as a mismatch.
    if (shown.argb.size() != program.argb.size() || program.argb.empty())
        return which + ": no picture to compare";
    int opaque = 0;
    for (size_t i = 0; i < shown.argb.size(); ++i) {
        const std::uint32_t a = shown.argb[i], b = program.argb[i];
        char where[96];
        snprintf(where, sizeof where, ": pixel %u is %08x on the taskbar, %08x in the program", static_cast<unsigned>(i),
                 static_cast<unsigned>(a), static_cast<unsigned>(b));
        // Alpha is the top byte; a pixel fully clear in one image but not in the other fails at
        // once.
        if ((a >> 24 == 0) != (b >> 24 == 0))
            return which + where + " (clear in only one)";
        // Colours are compared only where both pixels are fully opaque; partly clear pixels count
        // neither way.
        if (a >> 24 == 0xFF && b >> 24 == 0xFF) {
            if ((a & 0xFFFFFF) != (b & 0xFFFFFF))
                return which + where;
            ++opaque;
        }
    }
    // A quarter of the pixels must be matching opaque ones: a 32x32 image needs 256 of its 1024,
    // so two nearly empty images do not pass.
    if (opaque < static_cast<int>(shown.argb.size()) / 4)
        return which + ": hardly a picture (" + std::to_string(opaque) + " opaque pixels)";
    return "";
}

}  // namespace

std::vector<IconPixels> TaskbarIcons(HWND window, std::string* problem)
{
    // Wine keeps the X window of a top-level window in this property, which any process reads.
    const unsigned long xWindow = static_cast<unsigned long>(
        reinterpret_cast<ULONG_PTR>(GetPropA(window, "__wine_x11_whole_window")));
    // Zero means the window carries no X window in this property.
    if (!xWindow) {
        *problem = "the window has no X window";
        return {};
    }
    std::vector<IconPixels> icons;
    // Retries for up to 5 seconds; the loop ends at the first read that yields images or sets
    // *problem, so it reads again only while xprop reports the property but no complete image
    // parses from it.
    WaitUntil(5000, [&] {
        problem->clear();
        icons = ParseIconProperty(ReadIconProperty(xWindow, problem));
        return !icons.empty() || !problem->empty();
    });
    // Reached when time ran out on reads that named the property but gave no images.
    if (icons.empty() && problem->empty())
        *problem = "the window has no icon";
    return icons;
}

IconPixels ProgramIcon(const std::string& file, int id, int size)
{
    IconPixels pixels;
    // As a data file the program is only mapped for its resources; none of its code runs.
    HMODULE module = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return pixels;
    HICON icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0));
    ICONINFO info = {};
    if (icon && GetIconInfo(icon, &info)) {
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = size;
        format.bmiHeader.biHeight = -size;  // from the top
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> colour(static_cast<size_t>(size) * size);
        std::vector<std::uint32_t> mask(colour.size());
        HDC dc = GetDC(nullptr);
        // GetDIBits returns the number of rows copied, so anything but size means failure and
        // leaves pixels empty; the negative height makes both buffers top-down.
        const bool read = GetDIBits(dc, info.hbmColor, 0, size, colour.data(), &format, DIB_RGB_COLORS) == size &&
                          GetDIBits(dc, info.hbmMask, 0, size, mask.data(), &format, DIB_RGB_COLORS) == size;
        ReleaseDC(nullptr, dc);
        if (read) {
            // An icon without an alpha channel is clear where its mask is set.
            bool hasAlpha = false;
            // One nonzero alpha byte anywhere marks the icon as carrying alpha, and then colour is
            // taken unchanged.
            for (std::uint32_t pixel : colour)
                hasAlpha = hasAlpha || (pixel >> 24) != 0;
            pixels.width = pixels.height = size;
            for (size_t i = 0; i < colour.size(); ++i) {
                if (hasAlpha)
                    pixels.argb.push_back(colour[i]);
                else
                    pixels.argb.push_back((mask[i] & 0xFFFFFF) ? 0 : (colour[i] | 0xFF000000u));
            }
        }
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    if (icon)
        DestroyIcon(icon);
    FreeLibrary(module);
    return pixels;
}

std::string ProgramIconsMismatch(HWND window, const std::string& programFile)
{
    std::string problem;
    const std::vector<IconPixels> icons = TaskbarIcons(window, &problem);
    if (icons.empty())
        return problem;
    const struct {
        int id;
        int size;
        const char* which;
    } expected[] = {{IDI_LARGE, 32, "the large icon"}, {IDI_SMALL, 16, "the small icon"}};
    // Returns the first missing size or differing picture; later icons are not checked.
    for (const auto& e : expected) {
        const IconPixels* shown = IconOfSize(icons, e.size);
        if (!shown)
            return std::string(e.which) + " is not shown";
        const std::string mismatch = PictureMismatch(*shown, ProgramIcon(programFile, e.id, e.size), e.which);
        if (!mismatch.empty())
            return mismatch;
    }
    return "";
}

}  // namespace testing_support
