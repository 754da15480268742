/*
 * Checks that a symbol lookup finds an export, and answers null for an unknown name, a null
 * library or a null name.
 */
#include "core/base/library_symbols.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

TEST(LibrarySymbolsTest, FindsAnExportedFunctionAndAnswersNullOtherwise)
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded.
    void* library = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(FindLibrarySymbol(library, "strlen"), nullptr);
    EXPECT_EQ(FindLibrarySymbol(library, "no_such_function_here"), nullptr);
    EXPECT_EQ(FindLibrarySymbol(nullptr, "strlen"), nullptr);
    EXPECT_EQ(FindLibrarySymbol(library, nullptr), nullptr);
    dlclose(library);
}
