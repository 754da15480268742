#pragma once
// The JSON document model of the JSON contexts: RapidJSON values and documents over
// JsonAllocator (UTF-8 in and out), and JsonForm, the description of how one C++ type travels
// as a named field or an array element.

#include <new>

#include <rapidjson/document.h>

#include "serialize/json_allocator.h"

using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, JsonAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JsonAllocator, JsonAllocator>;

// JsonForm<T> is specialised for every type that JsonWrite::TransferArray and
// JsonRead::TransferArray accept as an element (serialize/json_forms.h; the UI module adds
// its style records). A specialisation offers:
//   TypeName                                      the type name of the element's scope
//   Write (JsonWrite&, const T&, name, metaFlags)  the named write operation of T
//   ReadContent (JsonRead&, T&)                   reads the current value into T, without
//                                                 lookup or scope of its own
template <class T>
struct JsonForm;

// Initial bytes of a document's parse stack (allocated on first use).
inline constexpr size_t JsonDocumentStackCapacity = 1024;

// For a document whose values all live in an arena that frees them at once: the root is moved
// into storage that is never destroyed, so that the document's destructor does not walk the
// tree to free them one by one. The document is left null.
inline void ForgetValuesInArena(JsonDocument& document)
{
    alignas(JsonValue) unsigned char dropped[sizeof(JsonValue)];
    static_cast<JsonValue&>(document).Swap(*new (dropped) JsonValue());
}
