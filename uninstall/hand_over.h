// A registry value or INI entry that several installations wrote in turn: each that replaced
// it recorded what the one before had written as its earlier value. An installation that is
// uninstalled while a later one's data is in it cannot give back what it found, so it hands
// that over, under the name of what it wrote; the later installation's uninstall, about to give
// back exactly what it wrote, gives back the handed-over value instead (or deletes the value
// that the first had added). Uninstalling the products in any order thus leaves what was there
// before the first. The hand-overs are values of the key "Software\Quarrix Setup\Handed Over"
// under HKEY_CURRENT_USER for a value of HKEY_CURRENT_USER and for any run without
// administrator rights, under HKEY_LOCAL_MACHINE otherwise: an elevated run trusts no
// hand-over a standard user could have written.
#pragma once

#include "common/win_owners.h"
#include "uninstall/undo_records.h"

// record (an INI entry or registry value record, added or replaced) no longer holds written,
// what its installation wrote: hands over what record would have given back.
void HandOver(const UndoRecord& record, const UndoRecord& written);

// When an installation handed over for what record (a replaced value) would give back, takes
// that hand-over: record then gives back the handed-over text or data (kept in storage), or
// becomes an added one that deletes the value. False when there is none.
bool TakeHandOver(UndoRecord* record, HeapBuffer* storage);

// The same for what holds such values, created by an installation that could not remove it
// because another program's values were still in it: a registry key (UNDO_REGISTRY_CREATED), an
// INI section (UNDO_INI_SECTION) or an INI file (UNDO_INI_FILE). The uninstall that empties it
// later removes it.
void HandOverContainer(const UndoRecord& container);
// True, once, when an installation handed the container over; the hand-over is then gone.
bool TakeContainerHandOver(const UndoRecord& container);
