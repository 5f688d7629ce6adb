// Built-in English for the catalogue keys added after catalogues were first written, shown
// when a catalogue lacks them. Shared with the builder's check.
#pragma once

const char kLaunchProductKey[] = "LAUNCH_PRODUCT";  // the Finish page's Launch box, expanded
const char kLaunchProductText[] = "Launch %APPNAME%";

// The messages of a file that could not be installed, by cause; "%s" is the file.
const char kEmbeddedFileNotFoundKey[] = "EMBEDDED_FILE_NOT_FOUND";
const char kEmbeddedFileNotFoundText[] = "The embedded file %s could not be found.\nInstallation will be aborted.";
const char kFileInUseKey[] = "FILE_IN_USE";  // with Retry and Cancel
const char kFileInUseText[] =
    "The file %s is in use by another program.\nClose that program and choose Retry, or choose Cancel to stop "
    "the installation.";
const char kPathTooLongKey[] = "PATH_TOO_LONG";
const char kPathTooLongText[] = "The path %s is too long.\nInstallation will be aborted.";
const char kAccessDeniedKey[] = "ACCESS_DENIED";
const char kAccessDeniedText[] = "Setup may not write the file %s (access denied).\nInstallation will be aborted.";
const char kFileNotWrittenKey[] = "FILE_NOT_WRITTEN";
const char kFileNotWrittenText[] = "The file %s could not be written.\nInstallation will be aborted.";
