// What a person sees of the wizard's layout and how the keyboard reaches it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// What is wrong with the layout of the window's visible children, one line each: two that
// overlap (a group box may hold others whole) and texts that do not fit their control, measured
// with the dialogs' font at this process's DPI (the program's, in the same Wine prefix). Empty
// when nothing is wrong.
std::string LayoutProblems(HWND window);

// A short text (UTF-8) drawn on one line in the dialogs' font at this process's DPI, black on a
// white ground of 400 x a line's height (in pixels at 96 DPI): the ground's width, then its
// pixels row by row. Two texts that show alike give the same pixels.
std::vector<std::uint32_t> DrawnInTheDialogFont(const std::string& text);

// The window that has the keyboard focus in the thread of window, brought to the front first when
// another program's window is there; null when none has it.
HWND FocusOf(HWND window);
// Presses the key as the keyboard would: posts it down and up to the window that has the focus
// in window's thread (the caller waits for its effect). Fails when no window has the focus. With alt, the key is a mnemonic (Alt held): key is then its letter.
::testing::AssertionResult PressKey(HWND window, WORD key, bool alt = false);
