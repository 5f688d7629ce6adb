// Registry access through key paths as the project file writes them: levels joined by "/" below
// a predefined root ("Software/Vendor/Product"). Each level is opened (or created) on its own.
// view is 0 or KEY_WOW64_64KEY (a 64-bit product's keys, common/native_system.h); OpenKeyPath
// and CreateKeyPath take it in access.
#pragma once

#include <windows.h>

// The predefined key that a project file or an uninstall log names: "HKEY_CLASSES_ROOT",
// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_CONFIG", written exactly; null for
// any other name (HKEY_USERS included: an installation has no business with other users' keys).
HKEY RegistryRootByName(const char* name);

// Handle of the last level, or null as soon as one level cannot be opened. The caller closes it.
HKEY OpenKeyPath(HKEY root, const char* keyPath, REGSAM access);
// Like OpenKeyPath, creating the levels that are missing.
HKEY CreateKeyPath(HKEY root, const char* keyPath, REGSAM access);
// Fills buffer with the value's text, or with defaultText when a level or the value is missing
// (or the text does not fit). Returns the length of the text in the buffer.
unsigned int ReadRegString(HKEY root, const char* keyPath, const char* valueName,
                           const char* defaultText, char* buffer, unsigned int bufferSize, REGSAM view = 0);
// Writes text as REG_SZ, creating missing levels. Nonzero when the value was written.
int WriteRegString(HKEY root, const char* keyPath, const char* valueName, const char* text, REGSAM view = 0);
// Writes a REG_DWORD; the levels must exist. 1 on success.
int WriteRegDword(HKEY root, const char* keyPath, const char* valueName, DWORD value, REGSAM view = 0);
// RegDeleteKeyA of the named subkey of parent, in the view given (0: the program's own).
LONG DeleteKeyIn(HKEY parent, const char* name, REGSAM view);
// Deletes the key and everything below it. 1 if the key itself was deleted.
int DeleteKeyTree(HKEY root, const char* keyPath, REGSAM view = 0);

// The text of a REG_SZ or REG_EXPAND_SZ value of an open key as a heap string the caller
// frees, its type in *type; "" (type 0) when the value is missing; null when it has another
// type or cannot be read.
char* ReadRegText(HKEY key, const char* valueName, DWORD* type);

// Tells the running programs that environment variables changed (WM_SETTINGCHANGE
// "Environment"), waiting at most a few seconds for any one window.
void NotifyEnvironmentChanged();

// Tells Explorer that file types changed (SHChangeNotify SHCNE_ASSOCCHANGED), so that it shows
// their icons and descriptions at once.
void NotifyAssociationsChanged();
