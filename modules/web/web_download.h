#pragma once
// WebDownload: what the script-facing download class asks of a core web request beyond its
// own operations: the two ways it is made (plain or cached), the response limit both carry,
// the body as text, and the engine objects made from the downloaded bytes.
//
// Downloads are untrusted. Both constructions give the transfer the response limit, so a
// response above it ends with an error before its bytes are kept; an archive is opened only
// through the landed archive stream (its reader checks every count and offset, and a cached
// download's checksum is checked before the archive's files are opened); an image is decoded
// under the texture download's pixel budget.
//
// Threads: the constructions on any thread; the object makers on the main thread, where the
// archive stream integrates its archive.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/hash/hash128.h"

class AssetArchive;
class NativeObject;
class Texture2D;
class WebRequest;
class WebRequestBase;
class WebRequestHeaders;

namespace WebDownload {

// The limit without a cache folder (or with one that sets none).
constexpr uint64_t DefaultResponseLimit = uint64_t(2) << 30;

// The current cache folder's size limit when it sets one, else DefaultResponseLimit.
uint64_t ResponseLimit();

// A started request with one reference: a POST of the body's bodyLength bytes, or a GET when
// body is null (bodyLength then -1).
WebRequest* Create(const char* url, const void* body, int64_t bodyLength, const WebRequestHeaders& headers);
// A started GET whose archive, when the bytes are one, is committed to the local cache under
// the content hash and checked against the checksum (0: unchecked) once decoded.
WebRequest* ConstructCached(const char* url, const Hash128& contentHash, uint32_t crc);

// The body as text once the request is done (its size given, embedded NULs kept); empty
// before, and for a request whose data cannot be read.
CoreString ResultText(WebRequestBase& request);

// The engine object the request produced (ResultInstanceId), loaded when needed; null when none.
NativeObject* GetResultObject(WebRequestBase& request);

// A new 2D texture (label 50) of the default kind, filled from the body when the request is
// done (undecodable or oversized pictures leave the decoder's placeholder); null when the
// texture cannot be made.
Texture2D* MakeTexture(WebRequestBase& request, bool makeUnreadable);

// Waits for the request, then the archive its bytes became, stored as its result object; null
// (with one error report naming the cause) when they became none.
AssetArchive* OpenArchive(WebRequestBase& request);

}  // namespace WebDownload
