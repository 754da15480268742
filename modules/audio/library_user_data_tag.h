#pragma once
// The record the audio engine layer's user data points at: a 32-bit hash of a fixed class text
// beside a pointer-sized owner field, so that a callback checks the hash before it trusts the
// owner.

#include <cstdint>

struct LibraryUserDataTag {
    uint32_t hash = 0;
    void* owner = nullptr;
    const char* text = nullptr;
};

// Crc32OfCString of text, computed once per text by the caller's static.
uint32_t LibraryTagHash(const char* text);
