#pragma once
// ExchangeFirstWord: stores a pointer into the first pointer-sized word of an intrusive node
// (its next link, see tagged_pointer.h) and answers the word it replaced. A plain store, not an
// atomic one: for nodes that only the calling thread can reach, such as a chain being built
// before it is pushed.

#include "core/threads/tagged_pointer.h"

inline void* ExchangeFirstWord(void* record, void* pointer)
{
    auto* word = static_cast<NodeLinkWord*>(record);
    void* previous = *word;
    *word = pointer;
    return previous;
}
