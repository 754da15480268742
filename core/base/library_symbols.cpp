/*
 * Turns away null arguments before dlsym, because glibc reads a null handle as RTLD_DEFAULT and
 * would search the global scope.
 */
#include "core/base/library_symbols.h"

#include <dlfcn.h>

void* FindLibrarySymbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}
