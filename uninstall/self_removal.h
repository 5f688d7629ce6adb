// Removal of the running program's own file and, when it is then empty, its folder, by a
// hidden batch that runs after the program has ended. The caller ends the program at once
// after RemoveSelf returns; failures are silent. The batch of a run with administrator rights
// lies in the Windows folder's Temp, where users can change none of it, never in the user's
// temporary folder.
#pragma once

void RemoveSelf();

// Adds a folder for the batch to remove after the program's own folder, only if it is then
// empty; folders go in the order added (innermost first, for folders above the program's).
void RemoveFolderAfterSelf(const char* folder);
