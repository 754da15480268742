#pragma once
// LazyString: a string that is allocated only when first needed, under the holder's memory
// label and alignment; its text storage is the core string's (Label66). Holders that rarely
// carry a text (a report's optional extra, a record's seldom-set note) keep one pointer instead
// of a whole string.
//
// One thread at a time: Ensure and Free are not synchronised.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/memory/memory_label.h"

struct LazyString {
    CoreString* text = nullptr;
    MemoryLabel label = LabelNewDelete;
    uint32_t alignment = alignof(CoreString);
    // Set by holders whose string is made on a path of its own; it only marks the allocation's
    // source line, so that memory reports tell the two uses apart.
    uint8_t flag = 0;

    LazyString() = default;
    LazyString(MemoryLabel holderLabel, uint32_t holderAlignment, uint8_t holderFlag = 0)
        : label(holderLabel), alignment(holderAlignment), flag(holderFlag)
    {
    }
    LazyString(const LazyString&) = delete;
    LazyString& operator=(const LazyString&) = delete;
    ~LazyString() { Free(); }

    // Allocates an empty string when there is none; a failed allocation leaves null.
    // Answers the string or null.
    CoreString* Ensure();
    // Destroys and frees the string; the pointer becomes null.
    void Free();
};
