/*
 * Makes a string on first demand and destroys it again, the null pointer being the only record
 * that none exists.
 */
#include "core/threads/lazy_string.h"

#include <new>

#include "core/memory/memory_manager.h"

namespace {
constexpr int32_t FlaggedSourceLine = 63;
constexpr int32_t PlainSourceLine = 65;
}  // namespace

CoreString* LazyString::Ensure()
{
    if (text != nullptr)
        return text;
    void* storage = MemAlloc(sizeof(CoreString), alignment, label, AllocOptionAllowFailure, __FILE__,
                             flag != 0 ? FlaggedSourceLine : PlainSourceLine);
    if (storage != nullptr)
        text = new (storage) CoreString();
    return text;
}

void LazyString::Free()
{
    if (text == nullptr)
        return;
    text->~CoreString();
    MemFree(text, label);
    // Lets the destructor call Free again without a second release, and Ensure allocate afresh.
    text = nullptr;
}
