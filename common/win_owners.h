// Small owners for Win32 handles (and, through heap_ptr.h, heap memory): each closes or frees
// what it holds when it goes out of scope, on every path an exception or an early return
// takes. None can be copied.
#pragma once

#include <windows.h>

#include "common/heap_ptr.h"

// A kernel handle whose "none" value is Invalid (INVALID_HANDLE_VALUE for files, null for
// threads, processes and events).
template <HANDLE (*Invalid)()>
class KernelHandle {
public:
    explicit KernelHandle(HANDLE handle = Invalid()) : m_handle(handle) {}
    ~KernelHandle() { Reset(); }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;

    bool IsOpen() const { return m_handle != Invalid(); }
    HANDLE Get() const { return m_handle; }
    HANDLE Release()
    {
        HANDLE handle = m_handle;
        m_handle = Invalid();
        return handle;
    }
    void Reset(HANDLE handle = Invalid())
    {
        if (IsOpen())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

inline HANDLE InvalidFileHandle() { return INVALID_HANDLE_VALUE; }
inline HANDLE NullHandle() { return nullptr; }

// CreateFileA and friends.
typedef KernelHandle<InvalidFileHandle> FileHandle;
// Threads, processes, events, mutexes.
typedef KernelHandle<NullHandle> ObjectHandle;

// A FindFirstFileA search.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~FindHandle() { Reset(); }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (IsOpen())
            FindClose(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// An open registry key.
class RegKey {
public:
    explicit RegKey(HKEY key = nullptr) : m_key(key) {}
    ~RegKey() { Reset(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    bool IsOpen() const { return m_key != nullptr; }
    HKEY Get() const { return m_key; }
    HKEY* Receive()
    {
        Reset();
        return &m_key;
    }
    void Reset(HKEY key = nullptr)
    {
        if (m_key)
            RegCloseKey(m_key);
        m_key = key;
    }

private:
    HKEY m_key;
};

// A loaded DLL.
class Library {
public:
    explicit Library(HMODULE module = nullptr) : m_module(module) {}
    ~Library()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool IsLoaded() const { return m_module != nullptr; }
    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module;
};

// A COM interface pointer, released when done.
template <typename T>
class ComPtr {
public:
    ComPtr() : m_pointer(nullptr) {}
    ~ComPtr()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* Get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    void** Receive() { return reinterpret_cast<void**>(&m_pointer); }

private:
    T* m_pointer;
};
