/*
 * Gives each record a heap copy of its own text, which Destroy frees, so copied records never
 * share a block. Init and CopyConstruct overwrite the pointer without freeing, so they suit only
 * storage that owns no text.
 */
#include "runtime/owned_text_record.h"

#include <cstring>

#include "core/memory/memory_manager.h"

namespace {

char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(size, 16, Label66, 0));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

}  // namespace

void OwnedTextRecord::Init(int32_t initialValue)
{
    std::memset(words, 0, sizeof(words));
    typeCode = InitialTypeCode;
    std::memset(numbers, 0, sizeof(numbers));
    shortA = 0;
    shortB = 0;
    text = nullptr;
    value = initialValue;
    flag = 0;
}

void OwnedTextRecord::CopyConstruct(const OwnedTextRecord& other)
{
    std::memcpy(words, other.words, sizeof(words));
    typeCode = other.typeCode;
    std::memcpy(numbers, other.numbers, sizeof(numbers));
    shortA = other.shortA;
    shortB = other.shortB;
    text = CopyText(other.text);
    value = other.value;
    flag = other.flag;
}

void OwnedTextRecord::Assign(const OwnedTextRecord& other)
{
    if (&other == this)
        return;
    // The old text goes first because CopyConstruct overwrites the pointer; on self-assignment
    // this would free the text about to be copied.
    Destroy();
    CopyConstruct(other);
}

void OwnedTextRecord::Destroy()
{
    if (text != nullptr)
        MemFree(text, Label66);
    text = nullptr;
}

void OwnedTextRecord::SetText(const char* newText)
{
    // The copy is made before the old text is freed, since newText may point into it.
    char* copy = CopyText(newText);
    Destroy();
    text = copy;
}
