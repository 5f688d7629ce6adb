#include "startup/globals.h"

#include "archive/exe_file_system.h"
#include "project/file_parser.h"
#include "translations/translations.h"
#include "uninstall/uninstall_logger.h"

// One translation unit, so the order of definition is the order of construction.
CExeFileSystemLogged g_exeFileSystem;
CTranslations g_translations;
CUninstallLogger g_uninstallLogger;
CFileParser g_fileParser;

const char kSingleInstanceMutex[] = "VurevizarUvozover_mutex";

char g_programPath[MAX_PATH];
const char* g_runTempFolder = "";
FileHandle g_programFile;
char g_windowTitle[100];
char g_windowClassName[100];
