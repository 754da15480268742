#pragma once
// FindLibrarySymbol: the address of an exported function of a loaded library, by name (the
// VR device plugins look theirs up with it). Linux: dlsym on a dlopen handle.

// Null for a null library or name, or a symbol the library does not export.
void* FindLibrarySymbol(void* library, const char* name);
