// An owner for memory from malloc, freed when it goes out of scope; portable, so that code
// shared with the builder and the native tests uses it too.
#pragma once

#include <stdlib.h>

// Memory from malloc (heap strings included), released with free.
template <typename T>
class HeapPtr {
public:
    explicit HeapPtr(T* data = nullptr) : m_data(data) {}
    ~HeapPtr() { free(m_data); }
    HeapPtr(const HeapPtr&) = delete;
    HeapPtr& operator=(const HeapPtr&) = delete;

    T* Get() const { return m_data; }
    T* Release()
    {
        T* data = m_data;
        m_data = nullptr;
        return data;
    }
    void Reset(T* data = nullptr)
    {
        free(m_data);
        m_data = data;
    }

private:
    T* m_data;
};

typedef HeapPtr<char> HeapString;
typedef HeapPtr<unsigned char> HeapBuffer;
