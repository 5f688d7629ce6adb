// The run's own log (/LOG=FILE) and the one road every message box of the program takes.
//
// The log is plain text, one line per event, each line stamped with the local time. It is
// opened once, at the start of the run, and written from the main thread and the
// installation or uninstallation thread alike. Without a log the events go nowhere.
//
// RunMessageBox is where the program shows a message: the message is logged, and in a silent
// run (/S) it is not shown at all. A question is then answered the safe way, the answer that
// declines: No to a Yes/No question (so a folder holding files the installation did not
// create is kept), Cancel where there is one, Abort to Abort/Retry/Ignore, OK to a plain box.
#pragma once

#include <windows.h>

// Set once by WinMain from /S, before any message can be shown.
extern bool g_silentRun;

// Opens path for appending (created when missing), so that earlier runs, and a second copy
// started while this one runs, keep their lines. 1, or 0 when it cannot be opened.
int OpenRunLog(const char* path);
void CloseRunLog();

// An elevated copy started by its starter without administrator rights opens no log file: its
// lines, formatted as for the file, go to sink, which hands them to the starter to write
// (startup/starter_channel.h). Called once, at the start of the run.
typedef void (*RunLogSink)(const char* line, size_t length);
void SendRunLogTo(RunLogSink sink);
// Appends a line formatted elsewhere (the elevated copy's) to the open log file as it stands.
void WriteRunLogLine(const char* line, size_t length);

// Writes one line made of the parts that are not null, one after the other; line breaks in
// them become blanks. Nothing when no log is open.
void LogRunEvent(const char* part1, const char* part2 = nullptr, const char* part3 = nullptr,
                 const char* part4 = nullptr);

// The window that owns every message shown without an owner (the wizard while it is open), so
// that no box leaves the window behind it clickable; null for none.
extern HWND g_messageOwner;
// The caption of every message box once the run knows its product (the installer's expanded
// SETUP_CAPTION), in place of the caption each box names; null until then.
extern const char* g_messageCaption;
// MessageBoxA for the whole program: logs the text and caption (and the answer to a
// question); in a silent run shows nothing and returns the safe answer above.
int RunMessageBox(HWND owner, const char* text, const char* caption, UINT style);
// A Retry/Cancel box whose Cancel button reads skipLabel: IDRETRY, or IDCANCEL for Skip (the
// answer of a silent run).
int RunRetrySkipBox(HWND owner, const char* text, const char* caption, const char* skipLabel);
