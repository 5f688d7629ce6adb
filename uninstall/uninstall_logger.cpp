/*
 * Keeps the uninstall log: a UTF-8 text file that begins with a byte order mark and takes one line
 * for each change an installation makes, so that the uninstaller can read the log back and undo
 * those changes. A log is either created (under a unique name in a temporary folder, or at a given
 * path) or opened when it already exists. The object holds one open handle at a time, and each
 * Create or Open call first closes the log before it. Each Log method joins its fields into one
 * line through AppendRecord, which writes the line at the file's current position and repeats it
 * in the run's log. A log this object created is deleted when it is closed or the object is
 * destroyed, while an opened log stays on disk.
 */
#include "uninstall/uninstall_logger.h"

#include <cstdlib>
#include <cstring>

#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "common/unicode_text.h"
#include "common/win_owners.h"
#include "project/text_file.h"
#include "uninstall/undo_records.h"

namespace {

void ShowLogError(const char* text)
{
    RunMessageBox(NULL, text, "Error", MB_OK);
}

const char kOpenFailed[] = "Failed to open uninstall log file in temporary files directory.";

// OPEN_EXISTING needs the file to be there already, and while it is open other handles may only
// read it. Failure comes back as NULL rather than INVALID_HANDLE_VALUE, so callers can test the
// handle the same way they test m_handle.
HANDLE OpenLogFile(const char* path)
{
    HANDLE file = CreateFileU(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    return file == INVALID_HANDLE_VALUE ? NULL : file;
}

}  // namespace

// A leading BOM is stripped in place: the text and its terminator move forward, so text must hold
// a '\0' at *size. Text without a BOM is taken as legacy text and converted, and *size becomes the
// converted length. The caller gets back either the same buffer or the one the conversion returns.
char* LogTextAsUtf8(char* text, unsigned long* size)
{
    if (*size >= kUtf8BomLength && std::memcmp(text, kUtf8Bom, kUtf8BomLength) == 0) {
        *size -= kUtf8BomLength;
        std::memmove(text, text + kUtf8BomLength, *size + 1);
        return text;
    }
    unsigned int length = static_cast<unsigned int>(*size);
    char* converted = LegacyTextToUtf8(text, &length);
    *size = length;
    return converted;
}

CUninstallLogger::CUninstallLogger() : m_handle(NULL), m_owned(0)
{
    m_path[0] = '\0';
}

CUninstallLogger::~CUninstallLogger()
{
    CloseLog();
}

// The file is deleted only when this object created it (m_owned), so a log opened by OpenLog
// stays. A second call with nothing open does nothing.
void CUninstallLogger::CloseLog()
{
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = NULL;
    }
    if (m_owned && m_path[0])
        DeleteFileU(m_path);
    m_path[0] = '\0';
    m_owned = 0;
}

int CUninstallLogger::CreateTempLog(const char* folder)
{
    CloseLog();

    char tempFolder[MAX_PATH];
    // The system's temporary folder is looked up only when no folder is given.
    if (!folder && !GetTempFolder(tempFolder)) {
        ShowLogError("Failed to find path to the temporary files directory.");
        return 0;
    }
    // With a unique number of 0, GetTempFileNameU creates the empty file itself. m_owned is
    // therefore set straight after, and any later failure deletes the file again.
    if (!GetTempFileNameU(folder ? folder : tempFolder, "UNI", 0, m_path)) {
        m_path[0] = '\0';
        ShowLogError("Failed to create uninstall log file in temporary files directory.");
        return 0;
    }
    m_owned = 1;

    m_handle = OpenLogFile(m_path);
    DWORD written = 0;
    // The BOM must be written whole. If it is not, the file is closed and removed, and the object
    // is left with no log.
    if (!m_handle || !WriteFile(m_handle, kUtf8Bom, kUtf8BomLength, &written, NULL) || written != kUtf8BomLength) {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = NULL;
        ShowLogError(kOpenFailed);
        DeleteFileU(m_path);
        m_path[0] = '\0';
        m_owned = 0;
        return 0;
    }
    return 1;
}

// Fails without a message when the path does not fit m_path or the file already exists
// (CREATE_NEW), and in both cases nothing on disk is touched.
int CUninstallLogger::CreateLogAt(const char* path)
{
    CloseLog();
    if (std::strlen(path) >= MAX_PATH)
        return 0;
    HANDLE file = CreateFileU(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    // A log of this version says that it is UTF-8.
    DWORD written = 0;
    if (!WriteFile(file, kUtf8Bom, kUtf8BomLength, &written, NULL) || written != kUtf8BomLength) {
        CloseHandle(file);
        DeleteFileU(path);
        return 0;
    }
    m_handle = file;
    std::strcpy(m_path, path);
    m_owned = 1;
    return 1;
}

void CUninstallLogger::Flush()
{
    if (m_handle)
        FlushFileBuffers(m_handle);
}

// Opens an existing log for reading and writing. m_owned stays 0, so closing the log keeps the
// file.
int CUninstallLogger::OpenLog(const char* path)
{
    CloseLog();
    if (!path || std::strlen(path) >= MAX_PATH) {
        ShowLogError(kOpenFailed);
        return 0;
    }
    m_handle = OpenLogFile(path);
    if (!m_handle) {
        ShowLogError(kOpenFailed);
        return 0;
    }
    std::strcpy(m_path, path);
    return 1;
}

// Builds the mark, the prefix and the fields in one buffer, with one separator character between
// fields (separators[i - 1] comes before field i), and ends the line with a line feed. The buffer
// is sized exactly, with no room for a terminator.
int CUninstallLogger::AppendRecord(const char* prefix, const char* const* fields, int fieldCount,
                                   const char* separators)
{
    if (!m_handle)
        return 0;

    // A 64-bit product's records say so, each on its own, so that a log carried forward into
    // another installation's keeps the view of every record.
    const char* mark = NativeTargets() ? kNativeRecordMark : "";
    // For example, "FileCreated=" (12 characters) with the one field "C:\a" (4) and no mark gives
    // 12 + 1 + 4 = 17 bytes. Each field after the first adds one byte for its separator.
    size_t length = std::strlen(mark) + std::strlen(prefix) + 1;  // the line feed
    for (int i = 0; i < fieldCount; ++i)
        length += std::strlen(fields[i]) + (i ? 1 : 0);

    char* record = static_cast<char*>(std::malloc(length));
    if (!record)
        return 0;
    char* end = record;
    for (const char* p = mark; *p;)
        *end++ = *p++;
    for (const char* p = prefix; *p;)
        *end++ = *p++;
    for (int i = 0; i < fieldCount; ++i) {
        if (i)
            *end++ = separators[i - 1];
        size_t n = std::strlen(fields[i]);
        std::memcpy(end, fields[i], n);
        end += n;
    }
    *end++ = '\n';

    DWORD written = 0;
    BOOL ok = WriteFile(m_handle, record, static_cast<DWORD>(length), &written, NULL);
    // Only a record written in full is repeated in the run's log.
    if (ok && written == length) {
        end[-1] = '\0';  // the run's log takes the record without its line feed
        LogRunEvent("Recorded for the uninstaller: ", record);
    }
    std::free(record);
    return ok && written == length ? 1 : 0;
}

// Writes prefix and text as one line, without the native mark and without repeating it in the
// run's log. Returns 0 when no log is open or memory runs out.
int CUninstallLogger::AppendJournalLine(const char* prefix, const char* text)
{
    const size_t prefixLength = std::strlen(prefix);
    const size_t textLength = std::strlen(text);
    HeapString line(static_cast<char*>(std::malloc(prefixLength + textLength + 1)));
    if (!m_handle || !line.Get())
        return 0;
    std::memcpy(line.Get(), prefix, prefixLength);
    std::memcpy(line.Get() + prefixLength, text, textLength);
    line.Get()[prefixLength + textLength] = '\n';
    const DWORD length = static_cast<DWORD>(prefixLength + textLength + 1);
    DWORD written = 0;
    return WriteFile(m_handle, line.Get(), length, &written, NULL) && written == length ? 1 : 0;
}

int CUninstallLogger::LogFileCreated(const char* path)
{
    return AppendRecord("FileCreated=", &path, 1);
}

int CUninstallLogger::LogDirectoryCreated(const char* path)
{
    return AppendRecord("DirectoryCreated=", &path, 1);
}

int CUninstallLogger::LogIniFileEntryAdded(const char* iniFile, const char* section, const char* key)
{
    const char* fields[] = {iniFile, section, key};
    return AppendRecord("IniFileEntryAdded=", fields, 3);
}

int CUninstallLogger::LogEnvironmentEntryAdded(const char* valuePath, const char* entry)
{
    const char* fields[] = {valuePath, entry};
    return AppendRecord("EnvEntryAdded=", fields, 2, "=");
}

int CUninstallLogger::LogSysRegSectionAdded(const char* registryPath)
{
    return AppendRecord("SysRegSectionAdded=", &registryPath, 1);
}

// The attributes go in as hex: at most 8 digits for a 32-bit value, plus the terminator, fit in
// number. The line reads path|kept|attributes, and attributes 0x21 give "21".
int CUninstallLogger::LogSetAside(const char* prefix, const char* path, const char* kept, unsigned long attributes)
{
    char number[9];
    wsprintfA(number, "%lx", attributes);
    const char* fields[] = {path, kept, number};
    return AppendRecord(prefix, fields, 3, "||");  // "|" is in no file name
}

int CUninstallLogger::LogFileReplaced(const char* path, const char* kept, unsigned long attributes)
{
    return LogSetAside("FileReplaced=", path, kept, attributes);
}

int CUninstallLogger::LogFileKept(const char* path, const char* kept, unsigned long attributes)
{
    return LogSetAside("FileKept=", path, kept, attributes);
}

int CUninstallLogger::LogFileRemoved(const char* path, const char* kept, unsigned long attributes)
{
    return LogSetAside("FileRemoved=", path, kept, attributes);
}

int CUninstallLogger::LogDirectoryRemoved(const char* path)
{
    return AppendRecord("DirectoryRemoved=", &path, 1);
}

int CUninstallLogger::LogIniEntryRemoved(const char* iniFile, const char* section, const char* key, const char* text)
{
    const char* fields[] = {iniFile, section, key, text};
    // The separators make the line iniFile,section,key=text.
    return AppendRecord("IniEntryRemoved=", fields, 4, ",,=");
}

int CUninstallLogger::LogRegistryValueRemoved(const char* valuePath, unsigned long type, const unsigned char* data,
                                              unsigned long size)
{
    return LogRegistryData("RegValueRemoved=", valuePath, type, data, size);
}

int CUninstallLogger::LogRegistryKeyRemoved(const char* registryPath)
{
    return AppendRecord("RegKeyRemoved=", &registryPath, 1);
}

int CUninstallLogger::LogIniValueReplaced(const char* iniFile, const char* section, const char* key,
                                          const char* earlier)
{
    const char* fields[] = {iniFile, section, key, earlier};
    return AppendRecord("IniValueReplaced=", fields, 4, ",,=");
}

int CUninstallLogger::LogIniValueWritten(const char* iniFile, const char* section, const char* key, const char* text)
{
    const char* fields[] = {iniFile, section, key, text};
    return AppendRecord("IniValueWritten=", fields, 4, ",,=");
}

int CUninstallLogger::LogIniFileCreated(const char* iniFile)
{
    return AppendRecord("IniFileCreated=", &iniFile, 1);
}

int CUninstallLogger::LogIniSectionAdded(const char* iniFile, const char* section)
{
    const char* fields[] = {iniFile, section};
    return AppendRecord("IniSectionAdded=", fields, 2);
}

int CUninstallLogger::LogSysRegSectionExisted(const char* registryPath)
{
    return AppendRecord("SysRegSectionExisted=", &registryPath, 1);
}

int CUninstallLogger::LogRegistryKeyCreated(const char* registryPath)
{
    return AppendRecord("RegKeyCreated=", &registryPath, 1);
}

int CUninstallLogger::LogRegistryValueAdded(const char* valuePath)
{
    return AppendRecord("RegValueAdded=", &valuePath, 1);
}

int CUninstallLogger::LogRegistryValueReplaced(const char* valuePath, unsigned long type,
                                               const unsigned char* data, unsigned long size)
{
    return LogRegistryData("RegValueReplaced=", valuePath, type, data, size);
}

int CUninstallLogger::LogRegistryValueWritten(const char* valuePath, unsigned long type,
                                              const unsigned char* data, unsigned long size)
{
    return LogRegistryData("RegValueWritten=", valuePath, type, data, size);
}

// The type is written in hex and the data as two hex digits per byte, hence the 2 * size + 1
// bytes. The line reads valuePath=type,data; type 4 with 4 bytes of data gives "4" and 8 digits.
int CUninstallLogger::LogRegistryData(const char* prefix, const char* valuePath, unsigned long type,
                                      const unsigned char* data, unsigned long size)
{
    char number[9];
    wsprintfA(number, "%lx", type);
    HeapString hex(static_cast<char*>(malloc(2 * size + 1)));
    if (!hex.Get())
        return 0;
    WriteHexBytes(data, size, hex.Get());
    const char* fields[] = {valuePath, number, hex.Get()};
    return AppendRecord(prefix, fields, 3, "=,");
}

int CUninstallLogger::LogDllRegistered(const char* path)
{
    return AppendRecord("DllRegistered=", &path, 1);
}

// Reads the whole log from its start and returns it as UTF-8 text, with its length in *size. It
// returns null and leaves *size untouched when no log is open, the size cannot be read or the read
// falls short. The caller takes the returned buffer.
char* CUninstallLogger::ReadText(unsigned long* size)
{
    if (!m_handle)
        return nullptr;
    const DWORD length = GetFileSize(m_handle, NULL);
    if (length == INVALID_FILE_SIZE)
        return nullptr;
    HeapString text(static_cast<char*>(malloc(length + 1)));
    DWORD read = 0;
    if (!text.Get() || SetFilePointer(m_handle, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(m_handle, text.Get(), length, &read, NULL) || read != length)
        return nullptr;
    // Records go on after the text, not over it.
    SetFilePointer(m_handle, 0, NULL, FILE_END);
    // LogTextAsUtf8 moves this terminator along with the text when it strips the BOM.
    text.Get()[length] = '\0';
    *size = length;
    return LogTextAsUtf8(text.Release(), size);
}

// Copies by path and overwrites any file at destination. Returns 0 when no log path is set.
int CUninstallLogger::CopyLogTo(const char* destination)
{
    if (!m_path[0])
        return 0;
    return CopyFileU(m_path, destination, FALSE) ? 1 : 0;
}
