#pragma once
// The JSON document model of the JSON contexts: RapidJSON values and documents over
// JsonAllocator (UTF-8 in and out), and JsonForm, the description of how one C++ type travels
// as a named field or an array element.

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
