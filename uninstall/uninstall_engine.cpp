#include "uninstall/uninstall_engine.h"

#include <windows.h>
#include <string.h>

#include "common/environment_list.h"
#include "common/ini_file.h"
#include "common/ini_text.h"
#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/path_walk.h"
#include "common/registry_helpers.h"
#include "common/run_log.h"
#include "common/unicode_text.h"
#include "common/system_library.h"
#include "common/test_hooks.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/multibyte.h"
#include "startup/globals.h"
#include "translations/translations.h"
#include "translations/safe_format.h"
#include "common/folder_security.h"
#include "uninstall/removal_report.h"
#include "uninstall/hand_over.h"
#include "uninstall/undo_records.h"
#include "uninstall/uninstall_logger.h"

namespace {

const char kFolderCaption[] = "DELETING_INSTALLED_FILES_AND_FOLDERS";

// The files a reversal leaves: the uninstaller's own (full paths, case ignored), and those of
// the installation that could not go, which are no files of the user's either.
struct KeepList {
    const char* const* paths;
    int count;
    const RemovalReport* report;  // may be null
};

bool IsKept(const char* path, const KeepList& keep)
{
    for (int i = 0; i < keep.count; ++i) {
        if (CompareFolded(path, keep.paths[i]) == 0)
            return true;
    }
    return false;
}

bool IsDotEntry(const WIN32_FIND_DATAA& found)
{
    return strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0;
}

// A folder the walk goes into, found at path: a link or junction to a folder (a reparse point)
// is removed as itself, never entered, so nothing where it points is ever deleted. The path is
// asked too, as a listing may not tell (Wine's shows a link to a folder as the folder).
bool IsFolder(const WIN32_FIND_DATAA& found, const char* path)
{
    return (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               FILE_ATTRIBUTE_DIRECTORY &&
           !IsLink(path);
}

// True when no standard user can change path before the next restart: the folders holding it,
// up to the drive, only administrators may change, and it is no link. Only such a path is
// handed to the system for removal at restart, which follows whatever the path names then.
bool OnlyAdministratorsCanChangePath(const char* path)
{
    if (IsLink(path))
        return false;
    char folder[MAX_PATH];
    if (!GetFolderOfPath(path, folder))
        return false;
    for (;;) {
        size_t length = strlen(folder);
        if (length && folder[length - 1] == '\\')
            folder[--length] = '\0';
        char* cut = FindLastChar(folder, '\\');
        // The drive's root is where the walk stops: users may create there, never change ours.
        if (!cut || (length == 2 && folder[1] == ':'))
            return true;
        if (!OnlyAdministratorsCanChangeFolder(folder))
            return false;
        *cut = '\0';
    }
}

// Something of the installation's that could not be removed now: noted, and where allowed
// handed to the system for removal at the next restart (for a folder, only when everything
// that stays inside goes then too, as the system removes only an empty folder).
void NoteStayed(RemovalReport* report, const char* path, bool isFolder)
{
    if (!report || report->Stayed(path))
        return;
    LogRunEvent("Not removed: ", path);
    if (report->removeAtRestart && !(isFolder && report->remaining.HoldsPathBelow(path)) &&
        OnlyAdministratorsCanChangePath(path) && MoveFileExU(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        report->atRestart.Add(path);
        LogRunEvent("Removed at the next restart: ", path);
        return;
    }
    report->remaining.Add(path);
}

// Removes a found entry that is no folder to walk: a file, or a link (RemoveDirectoryA removes a
// link to a folder itself).
bool RemoveEntry(const char* path, const WIN32_FIND_DATAA& found)
{
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryU(path) != 0;
    return DeleteAnyFile(path);
}

// Moves the search to its next entry; closes it when there is none.
void Advance(FindHandle& search, WIN32_FIND_DATAA* found)
{
    if (!FindNextFileU(search.Get(), found))
        search.Reset();
}

// A new search on pattern, placed on the entry after the one named name.
void RestartBehind(FindHandle& search, const char* pattern, const char* name, WIN32_FIND_DATAA* found)
{
    search.Reset(FindFirstFileU(pattern, found));
    while (search.IsOpen() && strcmp(found->cFileName, name) != 0)
        Advance(search, found);
    if (search.IsOpen())
        Advance(search, found);
}

// What a folder holds that the installation did not make: files at any depth that are not
// kept, the first few by their paths below the folder.
struct NewContent {
    int count = 0;
    PathList names;
};
const int kNamesShown = 5;

// Counts the folder's new content into content. A subfolder that holds nothing but kept files
// (the product folder beside a vendor folder that the installation also created) is no
// content of the user's; nor are the installation's own files that could not be removed.
void ListNewContent(const char* folder, size_t rootLength, const KeepList& keep, NewContent* content)
{
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA found;
    if (!JoinPath(pattern, folder, "*"))
        return;
    FindHandle search(FindFirstFileU(pattern, &found));
    for (; search.IsOpen(); Advance(search, &found)) {
        if (IsDotEntry(found))
            continue;
        char path[MAX_PATH];
        // A path too long to look into might hold anything: it counts as one, by its name.
        const bool joined = JoinPath(path, folder, found.cFileName) != 0;
        if (joined && (IsKept(path, keep) || (keep.report && keep.report->Stayed(path))))
            continue;
        // A link is never the installation's, and never looked into.
        if (joined && IsFolder(found, path)) {
            ListNewContent(path, rootLength, keep, content);
            continue;
        }
        if (content->count++ < kNamesShown)
            content->names.Add(joined ? path + rootLength : found.cFileName);
    }
}

// Only files the keep list names are left in the folder's own level.
bool HoldsOnlyKeptFiles(const char* folder, const char* pattern, const KeepList& keep, bool* anyKept)
{
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileU(pattern, &found));
    for (; search.IsOpen(); Advance(search, &found)) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        char path[MAX_PATH];
        if (!JoinPath(path, folder, found.cFileName) || !IsKept(path, keep))
            return false;
        *anyKept = true;
    }
    return true;
}

// A folder held open while it is emptied, so that it cannot be renamed and replaced by a link
// in between; opened as itself, never through a link.
class HeldFolder {
public:
    explicit HeldFolder(const char* path)
        : m_handle(CreateFileU(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr))
    {
    }
    // True when a folder of its own is held.
    bool IsFolder() const
    {
        BY_HANDLE_FILE_INFORMATION information;
        return m_handle.IsOpen() && GetFileInformationByHandle(m_handle.Get(), &information) &&
               (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                   FILE_ATTRIBUTE_DIRECTORY;
    }
    void Release() { m_handle.Reset(); }

private:
    FileHandle m_handle;
};

// DeleteFolderTree of a folder that a search has listed. Subfolders come here directly rather
// than through FolderExists: a name that the system reads differently from the listing ("odd."
// loses its dot) would look gone while the listing keeps showing it, and the walk would never
// end.
int EmptyAndRemoveFolder(const char* folder, const KeepList& keep)
{
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, folder, "*"))
        return RemoveDirectoryU(folder) ? 0 : 2;
    HeldFolder held(folder);
    if (!held.IsFolder() || IsLink(folder))
        return 2;

    // The search restarts after every deletion, so nothing is deleted while a search is open.
    // It restarts at resume: the pattern, or the last entry that could not be deleted, which is
    // then tried once more before the walk goes on behind it.
    char resume[MAX_PATH];
    strcpy(resume, pattern);
    bool locked = false;
    bool kept = false;
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileU(pattern, &found));
    while (search.IsOpen()) {
        char path[MAX_PATH];
        if (IsDotEntry(found)) {
            Advance(search, &found);
            continue;
        }
        if (!JoinPath(path, folder, found.cFileName)) {
            locked = true;
            Advance(search, &found);
            continue;
        }
        const bool isFolder = IsFolder(found, path);
        if (!isFolder && IsKept(path, keep)) {
            Advance(search, &found);
            continue;
        }
        search.Reset();
        int result = isFolder ? EmptyAndRemoveFolder(path, keep) : (RemoveEntry(path, found) ? 0 : 2);
        if (result == 0) {
            search.Reset(FindFirstFileU(resume, &found));
            continue;
        }
        if (result == 1)
            kept = true;
        else
            locked = true;
        strcpy(resume, path);
        RestartBehind(search, pattern, FileNamePart(resume), &found);
    }
    if (locked)
        return 2;
    if (keep.count > 0 && !HoldsOnlyKeptFiles(folder, pattern, keep, &kept))
        return 2;
    if (kept)
        return 1;
    held.Release();
    return RemoveDirectoryU(folder) ? 0 : 2;
}

// Records of files and folders (an INI file, a registered DLL), which are reached only through
// folders of their own.
bool NamesFileOrFolder(UndoRecordKind kind)
{
    switch (kind) {
    case UNDO_FILE:
    case UNDO_FOLDER:
    case UNDO_INI_ENTRY:
    case UNDO_DLL:
    case UNDO_FILE_REPLACED:
    case UNDO_INI_REPLACED:
    case UNDO_INI_SECTION:
    case UNDO_INI_FILE:
    case UNDO_FOLDER_REMOVED:
        return true;
    default:
        return false;
    }
}

// The link that the last refusal named, so that the records below it tell it once.
char g_reportedLink[MAX_PATH];

// True when no folder above path is a link (common/path_walk.h); the folders stay held while the
// record is undone. Otherwise the record is left: the first record below a link tells the user
// which part it is (the log in a silent run).
bool ReachedWithoutLink(const char* path, bool native)
{
    char part[MAX_PATH];
    WalkVerdict verdict;
    {
        NativeFileSystemScope scope(native, path);
        verdict = WalkForDeleting(path, part);
    }
    if (verdict != WALK_LINK)
        return true;
    LogRunEvent("Not undone, as it lies behind a link: ", path);
    if (CompareFolded(part, g_reportedLink) != 0) {
        strcpy(g_reportedLink, part);
        const char* named = part;
        g_translations.ShowFormattedMessage(NULL, "NOT_REMOVED_THROUGH_LINK", kFolderCaption, MB_ICONWARNING,
                                            &named, 1);
    }
    return false;
}

// The question before a folder's new content goes: the catalogue's text with the folder, and
// below it the count and the first few names. No, the default answer, keeps them.
bool AskToDeleteNewContent(const char* folder, const NewContent& content, const char* caption)
{
    HeapString format(g_translations.GetString("FOLDER_CONTAINS_NEW_FILES_OR_SUBFOLDERS"));
    HeapString listFormat(g_translations.GetString("NEW_FILES_IN_FOLDER"));
    HeapString message(static_cast<char*>(malloc(kFormattedMessageSize)));
    if (!format.Get() || !listFormat.Get() || !message.Get())
        return false;
    FormatCatalogText(message.Get(), kFormattedMessageSize, format.Get(), &folder, 1);
    char count[16];
    wsprintfA(count, "%d", content.count);
    const char* countArg = count;
    char names[(kNamesShown + 1) * (MAX_PATH + 5)];
    FormatPathLines(content.names, kNamesShown, names, sizeof names - 9);
    size_t used = strlen(message.Get());
    if (used + 2 < kFormattedMessageSize) {
        strcpy(message.Get() + used, "\n\n");
        used += 2;
        FormatCatalogText(message.Get() + used, kFormattedMessageSize - used, listFormat.Get(), &countArg, 1);
        used += strlen(message.Get() + used);
        if (content.count > kNamesShown && used + 9 < kFormattedMessageSize)
            strcpy(names + strlen(names), "\n    ...");
        if (used + strlen(names) + 2 < kFormattedMessageSize) {
            message.Get()[used++] = '\n';
            strcpy(message.Get() + used, names);
        }
    }
    HeapString folderCaption(caption ? nullptr : g_translations.GetString(kFolderCaption));
    return RunMessageBox(NULL, message.Get(), caption ? caption : folderCaption.Get(),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The questions and warnings come outside the native scopes: a message box loads DLLs. With a
// report, a folder that stays is noted there for the end message; without one (the installer's
// roll-back) it is warned about at once.
void UndoFolder(const char* folder, bool native, const KeepList& keep, RemovalReport* report)
{
    NewContent content;
    {
        NativeFileSystemScope scope(native, folder);
        if (!FolderExists(folder))
            return;
        // A link put where the installation created a folder: the link goes, its target stays.
        if (IsLink(folder)) {
            RemoveDirectoryU(folder);
            return;
        }
        ListNewContent(folder, strlen(folder) + 1, keep, &content);
    }
    if (content.count && !AskToDeleteNewContent(folder, content, report ? report->caption : nullptr)) {
        LogRunEvent("Kept for the files Setup did not install: ", folder);
        if (report)
            report->keptForUser.Add(folder);
        return;
    }
    int removed;
    {
        NativeFileSystemScope scope(native, folder);
        removed = DeleteFolderTree(folder, keep.paths, keep.count);
        // What stays inside is the installation's when its own record could not remove it;
        // anything else is the user's, which the folder is then kept for.
        if (removed == 2 && report) {
            if (report->remaining.HoldsPathBelow(folder) || report->atRestart.HoldsPathBelow(folder))
                NoteStayed(report, folder, true);
            else
                report->keptForUser.Add(folder);
        }
    }
    if (removed == 2 && !report)
        g_translations.ShowFormattedMessage(NULL, "FOLDER_CONTAINS_LOCKED_FILES_OR_SUBFOLDERS",
                                            kFolderCaption, MB_ICONWARNING, &folder, 1);
}

// Asks, for a file held open, whether to try again; false to leave it (Skip, or a silent run).
bool AskToRetryHeldFile(const char* path, const char* caption)
{
    HeapString format(g_translations.GetString("FILE_IN_USE_UNINSTALL"));
    HeapString message(static_cast<char*>(malloc(kFormattedMessageSize)));
    if (!format.Get() || !message.Get())
        return false;
    FormatCatalogText(message.Get(), kFormattedMessageSize, format.Get(), &path, 1);
    HeapString skip(g_translations.GetString("SKIP"));
    return RunRetrySkipBox(NULL, message.Get(), caption, skip.Get()) == IDRETRY;
}

// A file the installation created. One held open is offered Retry and Skip when the report
// asks for it; one that stays is noted there.
void UndoFile(const char* path, bool native, RemovalReport* report)
{
    for (;;) {
        {
            NativeFileSystemScope scope(native, path);
            if (DeleteAnyFile(path))
                return;
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                GetFileAttributesU(path) == INVALID_FILE_ATTRIBUTES)
                return;
        }
        if (!report || !report->askWhenHeld || !AskToRetryHeldFile(path, report->caption))
            break;
    }
    NativeFileSystemScope scope(native, path);
    NoteStayed(report, path, false);
}

typedef HRESULT(STDAPICALLTYPE* ServerRegistration)();

// True when the DLL may be loaded with this run's rights (WalkForLoading): no link, and in an
// elevated run nothing that users without administrator rights could have changed. Otherwise
// the user hears which part stopped it, as a fact about the folder, not as a charge that anyone
// changed it: a folder made that way by an administrator is refused all the same.
bool MayLoadLibrary(const char* path, bool native)
{
    char part[MAX_PATH];
    WalkVerdict verdict;
    {
        NativeFileSystemScope scope(native, path);
        verdict = WalkForLoading(path, part);
    }
    if (verdict != WALK_LINK && verdict != WALK_UNTRUSTED)
        return true;
    LogRunEvent(verdict == WALK_LINK ? "Not loaded, as it lies behind a link: "
                                     : "Not loaded, as users without administrator rights can change ",
                part);
    const char* args[] = {path, part};
    g_translations.ShowFormattedMessage(NULL, verdict == WALK_LINK ? "LIBRARY_NOT_LOADED_LINK" : "LIBRARY_NOT_LOADED_NOT_PROTECTED",
                                        kFolderCaption, MB_ICONWARNING, args, 2);
    return false;
}

// The DLL's own export by that name, called with its imports from its own folder; a 64-bit
// product's 64-bit DLL through the native regsvr32.
void CallServerExport(const char* path, bool native, const char* name)
{
    if (!MayLoadLibrary(path, native))
        return;
    if (IsNativeDll(native, path)) {
        RunNativeRegsvr32(path, strcmp(name, "DllUnregisterServer") == 0);
        return;
    }
    // What the DLL imports comes from its own folder, never from the folder the uninstaller was
    // started from.
    Library dll(LoadRegisteredLibrary(path));
    if (!dll.IsLoaded())
        return;
    ServerRegistration call = reinterpret_cast<ServerRegistration>(GetProcAddress(dll.Get(), name));
    if (call)
        call();
}

// True when a line after the one that ends at from (the part of the log undone already) is
// "DllRegistered=path": the run unregistered the DLL that now comes back.
bool WasUnregistered(const char* path, const char* from, const char* end)
{
    static const char kPrefix[] = "DllRegistered=";
    for (const char* line = from; line < end; line += strlen(line) + 1) {
        const char* record = line;
        if (strncmp(record, kNativeRecordMark, sizeof kNativeRecordMark - 1) == 0)
            record += sizeof kNativeRecordMark - 1;
        if (strncmp(record, kPrefix, sizeof kPrefix - 1) == 0 && CompareFolded(record + sizeof kPrefix - 1, path) == 0)
            return true;
    }
    return false;
}

// Puts the file that the run moved aside back in place of the run's own, as it was: the move
// keeps its bytes and times, and its attributes come back from the record. A copy that is gone
// (a second roll-back, a move that never happened) leaves whatever is there.
void RestoreReplacedFile(const UndoRecord& record, const char* laterLines, const char* end)
{
    {
        NativeFileSystemScope scope(record.native, record.path);
        if (GetFileAttributesU(record.kept) == INVALID_FILE_ATTRIBUTES)
            return;
        // The run's file may be read-only: it goes whatever its attributes.
        if (!MoveFileExU(record.kept, record.path, MOVEFILE_REPLACE_EXISTING) &&
            (!DeleteAnyFile(record.path) || !MoveFileExU(record.kept, record.path, MOVEFILE_REPLACE_EXISTING)))
            return;
        SetFileAttributesU(record.path, record.number);
    }
    // The run's DLL was unregistered when its record was undone; the earlier one registers again.
    if (WasUnregistered(record.path, laterLines, end))
        CallServerExport(record.path, record.native, "DllRegisterServer");
}

// The key path with "\" between levels, as the system takes a path in one piece.
bool SystemKeyPath(const char* keyPath, char* out)
{
    size_t length = strlen(keyPath);
    if (length >= MAX_PATH)
        return false;
    for (size_t i = 0; i <= length; ++i)
        out[i] = keyPath[i] == '/' ? '\\' : keyPath[i];
    return true;
}

}  // namespace

bool IsEmptyKey(HKEY root, const char* keyPath, REGSAM view)
{
    char path[MAX_PATH];
    RegKey key;
    DWORD subkeys = 1, values = 1;
    return SystemKeyPath(keyPath, path) && RegOpenKeyExU(root, path, 0, KEY_READ | view, key.Receive()) == ERROR_SUCCESS &&
           RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           !subkeys && !values;
}

namespace {

// A key the installation created goes only when nothing is left in it; one that another
// program's values keep is handed over to the uninstall that empties it. handedOver: the
// container was handed over to this run, which removes it only when it is empty.
void UndoCreatedKey(const UndoRecord& record, bool handedOver = false)
{
    const HKEY root = RegistryRootByName(kRegistryRootNames[record.root]);
    const REGSAM view = RegistryView(record.native);
    char path[MAX_PATH];
    if (!SystemKeyPath(record.path, path))
        return;
    if (IsEmptyKey(root, record.path, view)) {
        if (!handedOver || TakeContainerHandOver(record))
            DeleteKeyIn(root, path, view);
        return;
    }
    RegKey key(handedOver ? nullptr : OpenKeyPath(root, record.path, KEY_READ | view));
    if (key.IsOpen())
        HandOverContainer(record);
}

// A section or an INI file that the installation created goes once nothing is left in it.
void UndoIniContainer(const UndoRecord& record, bool handedOver = false)
{
    NativeFileSystemScope scope(record.native, record.path);
    unsigned long size = 0;
    HeapString text(ReadIniFileText(record.path, &size));
    if (!text.Get())
        return;
    const bool empty = record.kind == UNDO_INI_FILE ? IniTextIsBlank(text.Get(), size)
                                                    : GetIniSectionState(text.Get(), size, record.section) == INI_SECTION_EMPTY;
    if (!empty) {
        if (!handedOver && (record.kind == UNDO_INI_FILE ||
                            GetIniSectionState(text.Get(), size, record.section) != INI_SECTION_MISSING))
            HandOverContainer(record);
        return;
    }
    if (handedOver && !TakeContainerHandOver(record))
        return;
    if (record.kind == UNDO_INI_FILE)
        DeleteAnyFile(record.path);
    else
        WritePrivateProfileStringU(record.section, nullptr, nullptr, record.path);
}

// After a value or entry is undone: what holds it, created by an installation uninstalled
// before while this one's value kept it, goes once empty.
void RemoveHandedOverContainers(const UndoRecord& value)
{
    UndoRecord container = value;
    container.key = nullptr;
    if (value.kind == UNDO_INI_ENTRY || value.kind == UNDO_INI_REPLACED) {
        container.kind = UNDO_INI_SECTION;
        UndoIniContainer(container, true);
        container.kind = UNDO_INI_FILE;
        container.section = nullptr;
        UndoIniContainer(container, true);
    } else {
        container.kind = UNDO_REGISTRY_CREATED;
        UndoCreatedKey(container, true);
    }
}

bool IsIniRecord(const UndoRecord& record)
{
    return record.kind == UNDO_INI_ENTRY || record.kind == UNDO_INI_REPLACED;
}

// The record's value opened for reading and changing.
bool OpenValueKey(const UndoRecord& record, RegKey* key)
{
    char path[MAX_PATH];
    return SystemKeyPath(record.path, path) &&
           RegOpenKeyExU(RegistryRootByName(kRegistryRootNames[record.root]), path, 0,
                         KEY_SET_VALUE | KEY_QUERY_VALUE | RegistryView(record.native), key->Receive()) == ERROR_SUCCESS;
}

bool StillHoldsIniText(const UndoRecord& record, const UndoRecord& written)
{
    NativeFileSystemScope scope(record.native, record.path);
    char* value = nullptr;
    const IniValueRead read = ReadIniValueAsWritten(record.path, record.section, record.key, &value);
    HeapString text(value);
    return read == INI_VALUE_UNKNOWN || (read == INI_VALUE_FOUND && strcmp(value, written.data) == 0);
}

bool StillHoldsRegistryData(const UndoRecord& record, const UndoRecord& written)
{
    RegKey key;
    DWORD type = 0, size = 0;
    if (!OpenValueKey(record, &key) || RegQueryValueExU(key.Get(), record.key, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != written.number || size != written.dataSize)
        return false;
    HeapBuffer data(static_cast<unsigned char*>(malloc(size ? size : 1)));
    return data.Get() && RegQueryValueExU(key.Get(), record.key, nullptr, &type, data.Get(), &size) == ERROR_SUCCESS &&
           size == written.dataSize && memcmp(data.Get(), written.data, size) == 0;
}

}  // namespace

WrittenValues::~WrittenValues()
{
    free(m_records);
}

void WrittenValues::Add(const UndoRecord& record)
{
    if (m_count == m_capacity) {
        const size_t capacity = m_capacity ? 2 * m_capacity : 16;
        UndoRecord* grown = static_cast<UndoRecord*>(realloc(m_records, capacity * sizeof(UndoRecord)));
        if (!grown)
            return;
        m_records = grown;
        m_capacity = capacity;
    }
    m_records[m_count++] = record;
}

const UndoRecord* WrittenValues::Find(const UndoRecord& record) const
{
    const bool ini = record.kind == UNDO_INI_ENTRY || record.kind == UNDO_INI_REPLACED;
    for (size_t i = m_count; i-- > 0;) {
        const UndoRecord& written = m_records[i];
        if ((written.kind == UNDO_INI_WRITTEN) == ini && written.native == record.native && written.root == record.root &&
            CompareFolded(written.path, record.path) == 0 && CompareFolded(written.key, record.key) == 0 &&
            (!ini || CompareFolded(written.section, record.section) == 0))
            return &written;
    }
    return nullptr;
}

// An entry or value is undone only while it holds what the installation wrote: another
// program (another product, the user) that wrote it since is its owner now.
bool StillHoldsWhatWasWritten(const UndoRecord& record, const UndoRecord* written)
{
    if (!written)
        return true;
    return IsIniRecord(record) ? StillHoldsIniText(record, *written) : StillHoldsRegistryData(record, *written);
}

void UndoValueRecord(const UndoRecord& found, const UndoRecord* written)
{
    if (!StillHoldsWhatWasWritten(found, written)) {
        LogRunEvent("Left as another program wrote it last: ", found.key);
        HandOver(found, *written);
        return;
    }
    UndoRecord record = found;
    HeapBuffer handedOver;
    TakeHandOver(&record, &handedOver);
    if (IsIniRecord(record)) {
        // The earlier text goes back as the file held it: the system's writer puts the text
        // after "=" as it is given.
        {
            NativeFileSystemScope scope(record.native, record.path);
            WritePrivateProfileStringU(record.section, record.key, record.data, record.path);
        }
        RemoveHandedOverContainers(record);
        return;
    }
    RegKey key;
    if (!OpenValueKey(record, &key))
        return;
    if (record.kind == UNDO_REGISTRY_VALUE)
        RegDeleteValueU(key.Get(), record.key);
    else
        RegSetValueExU(key.Get(), record.key, 0, record.number, reinterpret_cast<const BYTE*>(record.data),
                       static_cast<DWORD>(record.dataSize));
    key.Reset();
    RemoveHandedOverContainers(record);
}

namespace {

// Takes the entry out of the variable's list, keeping the value's type and every other entry;
// a list left empty goes. True when the value changed.
bool UndoEnvironmentEntry(const UndoRecord& record)
{
    char path[MAX_PATH];
    RegKey key;
    if (!SystemKeyPath(record.path, path) ||
        RegOpenKeyExU(RegistryRootByName(kRegistryRootNames[record.root]), path, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | RegistryView(record.native), key.Receive()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    HeapString list(ReadRegText(key.Get(), record.key, &type));
    if (!list.Get() || !type || !RemoveListEntry(list.Get(), record.data))
        return false;
    if (!*list.Get())
        return RegDeleteValueU(key.Get(), record.key) == ERROR_SUCCESS;
    return RegSetValueExU(key.Get(), record.key, 0, type, reinterpret_cast<const BYTE*>(list.Get()),
                          static_cast<DWORD>(strlen(list.Get()) + 1)) == ERROR_SUCCESS;
}

int UndoRecords(char* text, size_t length, const KeepList& keep, RemovalReport* report, UndoProgress progress)
{
    // Running programs hear of changed environment variables, and Explorer of changed file
    // types, once, however the walk ends.
    struct ChangeNotice {
        bool environment = false;
        bool fileTypes = false;
        ~ChangeNotice()
        {
            if (environment)
                NotifyEnvironmentChanged();
            if (fileTypes)
                NotifyAssociationsChanged();
        }
    } notice;
    ReverseLogLines lines(text, length);
    if (!lines.HasLineFeed())
        return 0;
    const char* end = text + length;
    WrittenValues written;
    while (char* line = lines.Previous()) {
        const char* later = line + strlen(line) + 1;
        if (*line)
            LogRunEvent("Undoing ", line);  // before the parser cuts the line up
        // The log is walked from its end, so what lies after this line is done.
        const unsigned int percent = static_cast<unsigned int>((length - static_cast<size_t>(line - text)) * 100 / length);
        UndoRecord record = ParseUndoRecord(line);
        if (record.kind == UNDO_REGISTRY_KEY || record.kind == UNDO_REGISTRY_CREATED ||
            record.kind == UNDO_REGISTRY_VALUE || record.kind == UNDO_REGISTRY_REPLACED)
            notice.fileTypes = notice.fileTypes || IsClassesKey(record.root, record.path);
        if (progress)
            progress(record.kind == UNDO_MALFORMED ? nullptr : record.path, percent);
        if (NamesFileOrFolder(record.kind) && !ReachedWithoutLink(record.path, record.native))
            continue;
        switch (record.kind) {
        case UNDO_SKIP:
            break;
        case UNDO_MALFORMED:
            LogRunEvent("The reversal stops: that record cannot be undone as written");
            return 0;
        case UNDO_FILE:
            UndoFile(record.path, record.native, report);
            break;
        case UNDO_FOLDER:
            UndoFolder(record.path, record.native, keep, report);
            break;
        case UNDO_INI_ENTRY:
        case UNDO_INI_REPLACED:
        case UNDO_REGISTRY_VALUE:
        case UNDO_REGISTRY_REPLACED:
            UndoValueRecord(record, written.Find(record));
            break;
        case UNDO_INI_WRITTEN:
        case UNDO_REGISTRY_WRITTEN:
            written.Add(record);
            break;
        case UNDO_INI_SECTION:
        case UNDO_INI_FILE:
            UndoIniContainer(record);
            break;
        case UNDO_FOLDER_REMOVED: {
            NativeFileSystemScope scope(record.native, record.path);
            CreateDirectoryU(record.path, nullptr);
            break;
        }
        case UNDO_REGISTRY_REMOVED: {
            RegKey key(CreateKeyPath(RegistryRootByName(kRegistryRootNames[record.root]), record.path,
                                     KEY_READ | RegistryView(record.native)));
            break;
        }
        case UNDO_REGISTRY_KEY:
            DeleteKeyTree(RegistryRootByName(kRegistryRootNames[record.root]), record.path,
                          RegistryView(record.native));
            break;
        case UNDO_DLL:
            CallServerExport(record.path, record.native, "DllUnregisterServer");
            break;
        case UNDO_FILE_REPLACED:
            RestoreReplacedFile(record, later, end);
            break;
        case UNDO_REGISTRY_CREATED:
            UndoCreatedKey(record);
            break;
        case UNDO_ENVIRONMENT_ENTRY:
            notice.environment = UndoEnvironmentEntry(record) || notice.environment;
            break;
        }
        TestKillPoint("undo");
    }
    return 1;
}

}  // namespace

int UndoLogText(char* text, size_t length, const char* const* keep, int keepCount, UndoProgress progress,
                RemovalReport* report)
{
    LogRunEvent("Reversing the uninstall log");
    if (length == 0)
        return 1;
    // What the installation held, it removes now; each record walks to its own.
    ReleaseHeldFolders();
    g_reportedLink[0] = '\0';
    const KeepList keepList = {keep, keepCount, report};
    const int undone = UndoRecords(text, length, keepList, report, progress);
    ReleaseHeldFolders();
    return undone;
}

int CUninstallLogger::UndoLog(const char* const* keep, int keepCount, UndoProgress progress,
                              RemovalReport* report)
{
    unsigned long size = 0;
    HeapString text(ReadText(&size));
    if (!text.Get())
        return 0;
    return UndoLogText(text.Get(), size, keep, keepCount, progress, report);
}

bool DeleteAnyFile(const char* path)
{
    if (DeleteFileU(path))
        return true;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesU(path);
    const DWORD blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(attributes & blocking)) {
        SetLastError(error);
        return false;
    }
    return SetFileAttributesU(path, attributes & ~blocking) && DeleteFileU(path);
}

int DeleteFolderTree(const char* folder, const char* const* keep, int keepCount)
{
    if (!FolderExists(folder))
        return 0;
    const KeepList keepList = {keep, keepCount, nullptr};
    return EmptyAndRemoveFolder(folder, keepList);
}
