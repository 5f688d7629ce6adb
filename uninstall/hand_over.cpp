/*
 * Passes values between installations through REG_BINARY values of a single registry key. Each
 * value is named by the hex SHA-256 of what identifies an INI entry, registry value or container,
 * together with the data written into it. HandOver and HandOverContainer write such a value.
 * TakeHandOver and TakeContainerHandOver rebuild the same name from the later installation's
 * record through HandOverName, then delete the value, so each hand-over is taken once. A value's
 * payload is a presence byte, then four type bytes for a registry value, then the text or data.
 * HandOverRoot picks the hive that both the writing and the reading side use.
 */
#include "uninstall/hand_over.h"

#include <windows.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/path_rules.h"
#include "common/registry_helpers.h"
#include "common/run_log.h"
#include "common/sha256.h"
#include "common/wide_calls.h"

namespace {

const char kHandOverKey[] = "Software/Quarrix Setup/Handed Over";

bool IsIni(const UndoRecord& record)
{
    return record.kind == UNDO_INI_ENTRY || record.kind == UNDO_INI_REPLACED || record.kind == UNDO_INI_WRITTEN ||
           record.kind == UNDO_INI_SECTION || record.kind == UNDO_INI_FILE;
}

HKEY HandOverRoot(const UndoRecord& record)
{
    // A registry value under HKEY_CURRENT_USER keeps its hand-over there even in an elevated run;
    // INI entries and values of other roots go by elevation alone.
    const bool userValue = !IsIni(record) && strcmp(kRegistryRootNames[record.root], "HKEY_CURRENT_USER") == 0;
    return userValue || !IsRunElevated() ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

void HashLowered(CSha256* hash, const char* text)
{
    // Lowers ASCII letters only, so "Path" and "PATH" give one name.
    for (const char* p = text; *p; ++p) {
        const char c = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
        hash->Update(&c, 1);
    }
    // Feeds the terminator as a separator, so "ab" then "c" hashes differently from "a" then "bc".
    hash->Update("", 1);
}

// The name of a hand-over: the entry or value, and the text or data given back in it.
void HandOverName(const UndoRecord& record, const char* data, size_t size, unsigned long type,
                  char name[SHA256_HEX_SIZE])
{
    CSha256 hash;
    // A container is named by its kind; a value or entry by 'I' or 'R' and its key.
    const bool container = record.kind == UNDO_REGISTRY_CREATED || record.kind == UNDO_INI_SECTION || record.kind == UNDO_INI_FILE;
    // Added and replaced entries share 'I' or 'R', so the record that replaced a value finds what
    // the record that wrote it handed over; the bitness and root digits keep the same path in
    // another view or hive apart.
    const char kind[] = {container ? static_cast<char>('a' + record.kind) : IsIni(record) ? 'I' : 'R',
                         record.native ? '6' : '3', static_cast<char>('0' + record.root)};
    hash.Update(kind, sizeof kind);
    HashLowered(&hash, record.path);
    if (record.section)
        HashLowered(&hash, record.section);
    if (record.key)
        HashLowered(&hash, record.key);
    if (!IsIni(record)) {
        // The type goes in as four bytes, lowest first. INI entries have no type, so their name
        // rests on text alone.
        const unsigned char typeBytes[] = {static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8),
                                           static_cast<unsigned char>(type >> 16), static_cast<unsigned char>(type >> 24)};
        hash.Update(typeBytes, sizeof typeBytes);
    }
    hash.Update(data, size);
    uint8_t digest[SHA256_DIGEST_SIZE];
    hash.Finish(digest);
    Sha256ToHex(digest, name);
}

size_t DataSize(const UndoRecord& record)
{
    // INI data is terminated text, while registry data carries its own size and may hold zero
    // bytes.
    return IsIni(record) ? strlen(record.data) : record.dataSize;
}

}  // namespace

void HandOver(const UndoRecord& record, const UndoRecord& written)
{
    // What record gives back, itself through any hand-over made to it before.
    UndoRecord undo = record;
    HeapBuffer storage;
    // When an earlier installation had already handed something to record, that value moves on:
    // the chain collapses to what was there before the first writer.
    if (undo.kind == UNDO_INI_REPLACED || undo.kind == UNDO_REGISTRY_REPLACED)
        TakeHandOver(&undo, &storage);
    // TakeHandOver may have turned undo into an added record, which gives back nothing, so a 0
    // byte goes out.
    const bool present = undo.kind == UNDO_INI_REPLACED || undo.kind == UNDO_REGISTRY_REPLACED;
    const size_t size = present ? DataSize(undo) : 0;
    // Five bytes more than the data, for the presence byte and the four type bytes.
    HeapBuffer value(static_cast<unsigned char*>(malloc(size + 5)));
    if (!value.Get())
        return;
    // 0: the value was not there; 1 and, for a registry value, its type, then the text or data.
    unsigned char* out = value.Get();
    *out++ = present ? 1 : 0;
    if (present && !IsIni(undo)) {
        for (int shift = 0; shift < 32; shift += 8)
            *out++ = static_cast<unsigned char>(undo.number >> shift);
    }
    if (present)
        memcpy(out, undo.data, size);
    out += size;
    char name[SHA256_HEX_SIZE];
    // Named by record's identity but written's data, which is exactly the data the later
    // installation's replaced record holds as what it found.
    HandOverName(record, written.data, DataSize(written), written.number, name);
    RegKey key(CreateKeyPath(HandOverRoot(record), kHandOverKey, KEY_SET_VALUE));
    if (key.IsOpen() && RegSetValueExU(key.Get(), name, 0, REG_BINARY, value.Get(),
                                       static_cast<DWORD>(out - value.Get())) == ERROR_SUCCESS)
        LogRunEvent("Handed over to the program that wrote it last: ", record.key);
}

bool TakeHandOver(UndoRecord* record, HeapBuffer* storage)
{
    if (record->kind != UNDO_INI_REPLACED && record->kind != UNDO_REGISTRY_REPLACED)
        return false;
    char name[SHA256_HEX_SIZE];
    // The name comes from what record would give back; it matches the one HandOver built from what
    // the earlier installation wrote.
    HandOverName(*record, record->data, DataSize(*record), record->number, name);
    RegKey key(OpenKeyPath(HandOverRoot(*record), kHandOverKey, KEY_QUERY_VALUE | KEY_SET_VALUE));
    DWORD type = 0, size = 0;
    // This first query asks only for the size, so the buffer can be sized to the stored value.
    if (!key.IsOpen() || RegQueryValueExU(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size < 1)
        return false;
    // One byte more than the value, for the terminator added below.
    storage->Reset(static_cast<unsigned char*>(malloc(size + 1)));
    unsigned char* data = storage->Get();
    // A present registry hand-over needs the presence byte and four type bytes, so fewer than 5
    // bytes are refused.
    if (!data || RegQueryValueExU(key.Get(), name, nullptr, &type, data, &size) != ERROR_SUCCESS || size < 1 ||
        (data[0] && !IsIni(*record) && size < 5))
        return false;
    // Deleted as soon as it is read, so a second uninstall of the same record cannot take it
    // again; the data stays in storage.
    RegDeleteValueU(key.Get(), name);
    // INI text is stored without its terminator, and this byte supplies it.
    data[size] = '\0';
    if (!data[0]) {
        // With nothing there before the first installation, record becomes an added one, whose
        // undo deletes the value.
        record->kind = IsIni(*record) ? UNDO_INI_ENTRY : UNDO_REGISTRY_VALUE;
        record->data = nullptr;
        record->dataSize = 0;
    } else if (IsIni(*record)) {
        record->data = reinterpret_cast<const char*>(data + 1);
    } else {
        // Rebuilt lowest byte first, the order HandOver wrote. For example, bytes 01 00 00 00 give
        // type 1.
        record->number = data[1] | (data[2] << 8) | (data[3] << 16) | (static_cast<unsigned long>(data[4]) << 24);
        record->data = reinterpret_cast<const char*>(data + 5);
        record->dataSize = size - 5;
    }
    LogRunEvent("Giving back what an uninstalled program handed over: ", record->key);
    return true;
}

void HandOverContainer(const UndoRecord& container)
{
    char name[SHA256_HEX_SIZE];
    // Empty data and type 0, matching TakeContainerHandOver, so both sides compute the same name.
    HandOverName(container, "", 0, 0, name);
    const BYTE nothing = 0;
    RegKey key(CreateKeyPath(HandOverRoot(container), kHandOverKey, KEY_SET_VALUE));
    if (key.IsOpen() && RegSetValueExU(key.Get(), name, 0, REG_BINARY, &nothing, 1) == ERROR_SUCCESS)
        LogRunEvent("Handed over to the program whose entries are still in it: ", container.path);
}

bool TakeContainerHandOver(const UndoRecord& container)
{
    char name[SHA256_HEX_SIZE];
    HandOverName(container, "", 0, 0, name);
    RegKey key(OpenKeyPath(HandOverRoot(container), kHandOverKey, KEY_SET_VALUE));
    // Deleting fails when no such value exists, so a successful delete is the proof that a
    // hand-over was there.
    return key.IsOpen() && RegDeleteValueU(key.Get(), name) == ERROR_SUCCESS;
}
