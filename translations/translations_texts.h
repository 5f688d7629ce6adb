// Built-in English for the catalogue keys added after catalogues were first written, shown
// when a catalogue lacks them. Shared with the builder's check.
#pragma once

const char kLaunchProductKey[] = "LAUNCH_PRODUCT";  // the Finish page's Launch box, expanded
const char kLaunchProductText[] = "Launch %APPNAME%";
const char kInstallerDamagedKey[] = "INSTALLER_DAMAGED";  // the archive fails its digest
const char kInstallerDamagedText[] =
    "The installer is damaged: its content does not match what was built.\n\nDownload it again.";
