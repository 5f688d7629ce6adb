// Reader of the archive that closes a program file: the directory is loaded once by Open, and
// entries are extracted to files with decompression, a CRC check, the entry's time stamp and a
// progress callback that may cancel. A failed extraction never leaves a partial file behind.
#pragma once

#include <windows.h>

#include "archive/archive_digest.h"
#include "archive/archive_directory.h"
#include "archive/block_decoders.h"
#include "archive/entry_reader.h"
#include "common/win_owners.h"

class IInstallRecorder;

// One directory entry as loaded by Open.
struct ArchiveEntry {
    // For a solid member, where its content starts in its solid block's content; for an entry
    // held in the directory, in the content the directory holds.
    DWORD dataOffset;
    // Derived from the next entry's offset (or the directory's start); for a solid member or an
    // entry held in the directory, the length of its content.
    DWORD storedSize;
    DWORD compressed;   // method and kind (archive_format.h); 0 stored, 1 zlib
    DWORD crc;          // CRC-32 of the content after decompression
    FILETIME time;      // applied to the extracted file as all three of its times
    char* name;         // heap string owned by the reader
    DWORD block;        // for a solid member: the index of its solid block; for a block: its place among them
};

// Called after a chunk of stored data was read: bytes of stored data read so far, the entry's
// stored size, the destination path. Returns 0 to cancel the extraction.
typedef int (*ProgressCallback)(unsigned int bytesRead, unsigned int storedSize, const char* destination);

class CExeFileSystem {
public:
    enum EFSERROR {
        EFS_OPEN_FAILED = 0,
        EFS_READ_FAILED = 1,
        EFS_NOT_FOUND = 2,
        EFS_NO_MEMORY = 3,
        EFS_INFLATE_FAILED = 5,
        EFS_CRC_MISMATCH = 6,
        // The directory does not fit together: a damaged installer.
        EFS_DAMAGED = 7,
    };

    CExeFileSystem();
    virtual ~CExeFileSystem();

    CExeFileSystem(const CExeFileSystem&) = delete;
    CExeFileSystem& operator=(const CExeFileSystem&) = delete;

    // Loads the directory of the archive that closes the file; replaces any earlier one.
    // Throws EFS_OPEN_FAILED, EFS_READ_FAILED, EFS_DAMAGED (for a directory that does not fit
    // the file, does not expand, or whose entries do not fit together) or EFS_NO_MEMORY, and
    // leaves the reader empty then.
    virtual void Open(const char* path);
    // Open for a file the caller holds open for reading (the running program's own): the
    // reader reads through a duplicate of the handle and never opens the file by name.
    void OpenHandle(HANDLE file);
    virtual int Exists(const char* name);
    virtual FILETIME GetEntryTime(const char* name);
    virtual DWORD IsCompressed(const char* name);
    // A new handle on the archive file, positioned at the entry's data; the caller closes it.
    // After OpenHandle it shares its file position with the reader's own handle.
    virtual HANDLE OpenEntry(const char* name, DWORD* storedSize);
    // 1 on success; 0 on any failure or cancellation, except a CRC mismatch, which throws
    // EFS_CRC_MISMATCH. The destination does not exist after a failure (an existing file that
    // could not be opened for writing is left as it was). Without overwrite, anything at the
    // destination is left as it was, and the failure's last error is ERROR_FILE_EXISTS.
    virtual int ExtractFile(const char* name, const char* destination, int overwrite,
                            ProgressCallback callback, unsigned int interval);
    virtual unsigned int GetCount();
    // The entry's name, owned by the reader; EFS_NOT_FOUND for an index out of range.
    virtual const char* GetName(int index);
    virtual DWORD GetStoredSize(const char* name);
    virtual DWORD GetTotalStoredSize();
    // Size of the file without its archive: the program image.
    virtual DWORD GetProgramSize();
    // True when the archive's digest (archive/archive_digest.h) matches its content, or when
    // the archive, made by an earlier builder, has none; false for a mismatch, a failed read or
    // a stop by progress.
    bool CheckDigest(archive::DigestProgress progress, void* context);
    // Starts decoding the solid blocks ahead of the extractions, on threads of their own
    // (archive/block_decoders.h); members are then taken from there. Nothing when they run
    // already. StopDecoding stops them where they are (also a cancelled installation's).
    void StartDecoding();
    void StopDecoding();

    // Binary search in directory order, then a scan for a directory that a builder sorted under
    // another code page; null when there is no such entry.
    ArchiveEntry* FindEntry(const char* name);
    DWORD GetCRC(const char* name);

protected:
    // ExtractFile with the folder of the destination created by CreateFolderPath and recorded
    // through recorder when logged is set, and the written (or replaced) file recorded too.
    int Extract(const char* name, const char* destination, int overwrite, ProgressCallback callback,
                unsigned int interval, bool logged, IInstallRecorder* recorder);

private:
    ArchiveEntry* FindOrThrow(const char* name);
    // A handle on the archive for one caller: reopened by path, or after OpenHandle a duplicate
    // of the handle given; INVALID_HANDLE_VALUE when that fails.
    HANDLE HandleOfItsOwn() const;
    // Reads the directory through file; throws as Open.
    void Load(HANDLE file);
    void Release();
    // The stored sizes, the program's size and the solid members' blocks and lengths, once
    // the entries are loaded; throws EFS_DAMAGED for kinds that do not fit together.
    void SetSizes(DWORD dataEnd);

    char* m_path;  // null after OpenHandle
    ArchiveEntry* m_entries;
    unsigned int m_count;
    DWORD m_fileSize;
    DWORD m_directorySize;
    DWORD m_programSize;
    // The names are in this machine's order, so a search that misses means the name is absent.
    bool m_sortedHere;
    // The expanded directory, kept when it holds content, and where that content lies in it.
    HeapBuffer m_expanded;
    archive::HeldContent m_held;
    // The solid block that m_solid reads, as far as the members extracted so far have read it.
    const ArchiveEntry* m_solidBlock;
    CEntryReader m_solid;
    CBlockDecoders m_decoders;
    // Kept open from Open on, sharing read, write and delete: extractions read through it at
    // explicit offsets, so they never share a file position and each one saves opening the
    // archive again.
    HANDLE m_archive;
};

class CExeFileSystemLogged : public CExeFileSystem {
public:
    CExeFileSystemLogged();
    ~CExeFileSystemLogged() override;

    // ExtractFile that records every folder it creates and, on success, the written file; an
    // existing file is moved aside first (common/replaced_files.h) and recorded as replaced.
    int ExtractFileLogged(const char* name, const char* destination, int overwrite,
                          ProgressCallback callback, unsigned int interval, IInstallRecorder* recorder);
};
