#pragma once
// Internal to the web module's bindings: conversions shared by the request and handler calls,
// and the one way a handler is tied to its script object. Promises nothing to other callers.

#include <cstdint>

#include "core/containers/core_string.h"
#include "scripting/script_api.h"

class DownloadHandler;
class UploadHandler;

namespace WebRequestBindings {

// A script string of the text; null for null.
ScriptStringPtr TextOrNull(const CoreString* text);
// A new byte array with a copy of count bytes (an empty array for count 0 or null bytes).
ScriptArrayPtr ByteArray(const uint8_t* bytes, uint64_t count);
// The text of a script string argument; empty for null.
CoreString TextOf(ScriptStringArg text);

// Ties a new handler to its script object: stored in the object's native word, a handle that
// the handler kept from before detached and freed, a new pinned handle to the object kept in
// the handler, then attach. Answers attach's result.
bool AdoptUpload(ScriptObjectPtr self, UploadHandler* handler);
bool AdoptDownload(ScriptObjectPtr self, DownloadHandler* handler);
// The script's release: detach, the handle freed, the word cleared, the script's reference
// dropped. Nothing for a null object or word.
void ReleaseUpload(ScriptObjectPtr self);
void ReleaseDownload(ScriptObjectPtr self);

// The handler calls' table, registered with the request's.
void RegisterHandlerCalls();

}  // namespace WebRequestBindings
