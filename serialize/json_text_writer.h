#pragma once
// Rendering a JSON value as text into a text sink: compact, with no white space
// at all, or pretty, with every member and element on its own line, four spaces of
// indentation per level, ": " after each member name and closing brackets on their own line
// at the enclosing indentation (empty objects and arrays stay "{}" and "[]"). NaN and the
// infinities are written as the bare words NaN, Infinity and -Infinity. The writers' level
// stacks are allocated by the given JsonAllocator.

#include <cstddef>

#include "serialize/json_document.h"

// The storage the text goes into, written front to back. Grow makes it at least minimum
// characters long, keeping those written, and answers its start and its length (null when
// memory runs out); Finish gives the text its final length.
class JsonTextSink {
public:
    virtual char* Grow(size_t minimum, size_t& length) = 0;
    virtual void Finish(size_t length) = 0;

protected:
    ~JsonTextSink() = default;
};

void RenderJsonText(const JsonValue& root, bool pretty, JsonAllocator& allocator, JsonTextSink& sink);
