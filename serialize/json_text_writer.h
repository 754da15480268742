#pragma once
// Rendering a JSON value as text into a char buffer (LabelTempThread): compact, with no white space
// at all, or pretty, with every member and element on its own line, four spaces of
// indentation per level, ": " after each member name and closing brackets on their own line
// at the enclosing indentation (empty objects and arrays stay "{}" and "[]"). NaN and the
// infinities are written as the bare words NaN, Infinity and -Infinity. The writers' level
// stacks are allocated by the given JsonAllocator.

#include "core/containers/dynamic_array.h"
#include "serialize/json_document.h"

void RenderJsonText(const JsonValue& root, bool pretty, JsonAllocator& allocator, DynamicArray<char>& text);
