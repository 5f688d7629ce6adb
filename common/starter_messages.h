// The messages that the programs a starter waits for send it (startup/starter_channel.h), over
// one pipe: a kind letter, then the message's texts, each ending with a NUL.
//   'L' one line of the run's log, as it goes into the file (time stamp and line end included)
//   'R' a program for the starter to run with its own rights: path, command line, folder
//   'W' the same, waited for before the starter reads on
//   'O' the exit code of the program that ended the chain (decimal): the run's outcome
//   'A' from the installer of a split chain without administrator rights: the installation is
//       for all users, so the executable part is to start itself again with the rights; the
//       text is the language the run chose ("" for none)
#pragma once

#include <stddef.h>

const char kStarterLogLine = 'L';
const char kStarterRun = 'R';
const char kStarterRunAndWait = 'W';
const char kStarterOutcome = 'O';
const char kStarterAskForRights = 'A';
const int kStarterMessageMaxParts = 3;

// How many texts a message of the kind carries; 0 for an unknown kind.
int StarterMessagePartCount(char kind);

// Writes the message into out; its size, or 0 when it does not fit or the kind is unknown.
size_t FormatStarterMessage(char* out, size_t size, char kind, const char* const* parts);

// The first message of buffer[0, length): its size, with *kind and parts (pointing into buffer)
// set; 0 while the buffer does not yet hold all of it; kStarterMessageBroken when the buffer
// starts with an unknown kind, after which nothing more can be read from the stream.
const size_t kStarterMessageBroken = static_cast<size_t>(-1);
size_t ReadStarterMessage(const char* buffer, size_t length, char* kind,
                          const char* parts[kStarterMessageMaxParts]);
