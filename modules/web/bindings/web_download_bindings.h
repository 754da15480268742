#pragma once
// The script calls of the download class (Engine.Networking.WebDownload): a handle-style class
// whose native word holds one reference of a core web request. Scripts create a request (plain,
// posted with headers, or cached under a content hash and checksum), poll it, and read its
// result as text, bytes, a texture or an archive; two static calls escape and unescape URL
// texts. A null wrapper or a disposed request raises the null-reference exception with the
// handle-style message.
//
// The class's layout is checked after every load of the core assembly: its native word must be
// its only field, at the runtime's wrapper offset. A class that fails the check is reported
// once per load and its creation calls raise invalid-operation, so no request is written where
// the class keeps something else.
//
// Main thread, the script runtime's (Dispose may come from the finaliser thread).

#include <cstdint>

namespace WebDownloadBindings {
constexpr const char* ClassNamespace = "Engine.Networking";
constexpr const char* ClassName = "WebDownload";
constexpr const char* NativeWordField = "nativePointer";
// The one-character text CheckSeparatorText expects.
constexpr const char* SeparatorText = "/";
constexpr const char* NotFinishedMessage = "the download has not finished";
constexpr const char* BadLayoutFormat =
    "The script class %s.%s does not hold exactly one native word at the wrapper offset; downloads cannot be made";
constexpr uint32_t ContentHashBytes = 16;

void Register();
// The check run after every load of the core assembly; true when the class is usable.
bool CheckClassLayout();
}  // namespace WebDownloadBindings
