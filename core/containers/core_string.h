#pragma once
// The engine's standard string types: text blocks under Label66, and a short-lived
// variant whose blocks come from the calling thread's temporary memory (LabelTempThread).

#include <string>

#include "core/memory/stl_allocator.h"

using CoreString = std::basic_string<char, std::char_traits<char>, StlAllocator<char, Label66>>;
using TempString = std::basic_string<char, std::char_traits<char>, StlAllocator<char, LabelTempThread>>;
using CoreWideString = std::basic_string<char16_t, std::char_traits<char16_t>, StlAllocator<char16_t, Label66>>;
