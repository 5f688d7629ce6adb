#include "e2e/wizard_layout.h"

#include <vector>

#include "support/screenshot.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

struct Control {
    HWND window;
    RECT place;  // in screen pixels
    std::string className;
    LONG style;
};

std::vector<Control> VisibleChildren(HWND window)
{
    std::vector<Control> controls;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        Control control = {child, {}, "", GetWindowLongA(child, GWL_STYLE)};
        GetWindowRect(child, &control.place);
        char className[64] = "";
        GetClassNameA(child, className, sizeof className);
        control.className = className;
        controls.push_back(control);
    }
    return controls;
}

bool IsGroupBox(const Control& control)
{
    return lstrcmpiA(control.className.c_str(), "Button") == 0 && (control.style & BS_TYPEMASK) == BS_GROUPBOX;
}

bool Holds(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

bool IsCheckOrOption(const Control& control)
{
    const LONG type = control.style & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

std::string Describe(const Control& control)
{
    return control.className + " \"" + ControlText(control.window) + "\"";
}

std::wstring Wide(const std::string& utf8)
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], units);
    wide.resize(wide.size() - 1);
    return wide;
}

// The dialogs' font, "MS Sans Serif" 8 points, at this process's DPI.
class DialogFont {
public:
    DialogFont() : m_dc(CreateCompatibleDC(NULL))
    {
        const int height = -MulDiv(8, GetDeviceCaps(m_dc, LOGPIXELSY), 72);
        m_font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
        m_old = SelectObject(m_dc, m_font);
    }
    ~DialogFont()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
        DeleteDC(m_dc);
    }
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;

    // Pixels at 96 DPI as this DPI has them.
    int Scaled(int pixels) const { return MulDiv(pixels, GetDeviceCaps(m_dc, LOGPIXELSX), 96); }

    // The size text (UTF-8) takes, wrapped at width when width > 0, on one line otherwise.
    SIZE Measure(const std::string& text, int width) const
    {
        RECT rect = {0, 0, width > 0 ? width : 10000, 0};
        const std::wstring wide = Wide(text);
        DrawTextW(m_dc, wide.c_str(), -1, &rect,
                  DT_CALCRECT | DT_EXPANDTABS | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        return {rect.right - rect.left, rect.bottom - rect.top};
    }

    HDC Dc() const { return m_dc; }

private:
    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_old;
};

// Why the control's text does not fit it; empty when it does or the control scrolls or cuts
// its text on purpose (edits, path ellipses, pictures).
std::string FitProblem(const Control& control, const DialogFont& font)
{
    const std::string text = ControlText(control.window);
    const int width = control.place.right - control.place.left;
    const int height = control.place.bottom - control.place.top;
    if (text.empty())
        return "";
    if (lstrcmpiA(control.className.c_str(), "Static") == 0) {
        const LONG type = control.style & SS_TYPEMASK;
        if ((type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT) || (control.style & SS_ELLIPSISMASK))
            return "";
        SIZE size = font.Measure(text, width);
        return size.cx <= width && size.cy <= height ? "" : "needs " + std::to_string(size.cx) + " x " +
                                                                std::to_string(size.cy) + " pixels";
    }
    if (lstrcmpiA(control.className.c_str(), "Button") == 0 && IsCheckOrOption(control)) {
        // The box (or circle) and a gap come before the text; a multi-line one wraps its text
        // at the room left, and must show every line.
        const int room = width - font.Scaled(18);
        SIZE size = font.Measure(text, (control.style & BS_MULTILINE) ? room : 0);
        return size.cx <= room && size.cy <= height ? "" : "needs " + std::to_string(size.cx) + " x " +
                                                               std::to_string(size.cy) + " pixels";
    }
    if (lstrcmpiA(control.className.c_str(), "Button") == 0) {
        SIZE size = font.Measure(text, 0);
        // A push button's frame and focus rectangle take a few pixels on each side; a group
        // box's caption starts a little in from its left edge.
        const int room = IsGroupBox(control) ? width - 12 : width - 6;
        const int rows = IsGroupBox(control) ? height : height - 4;
        return size.cx <= room && size.cy <= rows ? "" : "needs " + std::to_string(size.cx) + " x " +
                                                             std::to_string(size.cy) + " pixels";
    }
    return "";
}

}  // namespace

std::string LayoutProblems(HWND window)
{
    std::string problems;
    const std::vector<Control> controls = VisibleChildren(window);
    RECT client;
    GetClientRect(window, &client);
    MapWindowPoints(window, NULL, reinterpret_cast<POINT*>(&client), 2);
    DialogFont font;
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& a = controls[i];
        if (!Holds(client, a.place))
            problems += Describe(a) + " reaches beyond the window\n";
        const std::string fit = FitProblem(a, font);
        if (!fit.empty())
            problems += Describe(a) + " does not fit: " + fit + "\n";
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Control& b = controls[j];
            RECT both;
            if (!IntersectRect(&both, &a.place, &b.place))
                continue;
            if ((IsGroupBox(a) && Holds(a.place, b.place)) || (IsGroupBox(b) && Holds(b.place, a.place)))
                continue;
            problems += Describe(a) + " overlaps " + Describe(b) + "\n";
        }
    }
    return problems;
}

std::vector<std::uint32_t> DrawnInTheDialogFont(const std::string& text)
{
    const DialogFont font;
    // One ground for every text, so that any two compare.
    const SIZE size = font.Measure(text, 0);
    const int width = font.Scaled(400);
    const int height = size.cy + font.Scaled(8);
    DWORD* bits = nullptr;
    HBITMAP bitmap = CreateTopDownBitmap(width, height, &bits, font.Dc());
    std::vector<std::uint32_t> pixels;
    if (!bitmap)
        return pixels;
    const HGDIOBJ old = SelectObject(font.Dc(), bitmap);
    RECT all = {0, 0, width, height};
    FillRect(font.Dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const std::wstring wide = Wide(text);
    DrawTextW(font.Dc(), wide.c_str(), -1, &all, DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    pixels.push_back(static_cast<std::uint32_t>(width));
    pixels.insert(pixels.end(), bits, bits + width * height);
    SelectObject(font.Dc(), old);
    DeleteObject(bitmap);
    return pixels;
}

namespace {

HWND ThreadFocus(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info))
        return NULL;
    return info.hwndFocus;
}

}  // namespace

HWND FocusOf(HWND window)
{
    HWND focus = ThreadFocus(window);
    const HWND root = GetAncestor(window, GA_ROOT);
    if (focus || GetForegroundWindow() == root)
        return focus;
    // Only the thread of the window in front has a keyboard focus, and the tests' programs share
    // one display: another test's window may be in front. A person clicks the window before
    // typing; the window then takes back the focus it had.
    SetForegroundWindow(root);
    WaitUntil(2000, [&] { return (focus = ThreadFocus(window)) != NULL; });
    return focus;
}

::testing::AssertionResult PressKey(HWND window, WORD key, bool alt)
{
    HWND focus = FocusOf(window);
    if (!focus)
        return ::testing::AssertionFailure() << "no window has the keyboard focus";
    if (alt) {
        // What TranslateMessage makes of Alt+letter: the dialog manager looks for the mnemonic.
        const LPARAM altHeld = 1 | (1 << 29);
        PostMessageA(focus, WM_SYSCHAR, static_cast<WPARAM>(key | 0x20), altHeld);
    } else {
        PostMessageA(focus, WM_KEYDOWN, key, 1);
        PostMessageA(focus, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
    }
    // A sent message overtakes posted ones, so this waits for the thread to be responsive, not
    // for the key to be handled: callers wait for the key's effect (which may be the window's end).
    if (!WaitUntilIdle(window) && IsWindow(window))
        return ::testing::AssertionFailure() << "the window does not respond";
    return ::testing::AssertionSuccess();
}
