#pragma once
// Teardown of the objects a builder (the unit's box, the audio core) made
// with new and keeps by plain pointer: each is deleted and its pointer
// cleared, so nothing later finds a dangling one.

#include <cstddef>

template <typename T> void DeleteAndClear(T*& pointer)
{
    delete pointer;
    pointer = nullptr;
}

template <typename T, size_t N> void DeleteAndClear(T* (&pointers)[N])
{
    for (T*& pointer : pointers)
        DeleteAndClear(pointer);
}
