#pragma once
// The web request module's native calls for scripts: the request (Engine.Networking.HttpRequest),
// its upload handler and its buffer, texture, media-clip and archive download handlers,
// registered by the module's native-binding callback. Each script object holds its native object in its native-pointer word; a binding
// raises the null-reference exception with its class group's message for a null object or
// word, the invalid-operation exception with the setter's already-sent message once the request
// left state 1, and the argument exception for bad arguments.
//
// Main thread, the script runtime's.

namespace WebRequestBindings {
// The script-side class names, build constants.
constexpr const char* RequestClass = "Engine.Networking.HttpRequest";
constexpr const char* UploadHandlerClass = "Engine.Networking.UploadHandler";
constexpr const char* DownloadHandlerClass = "Engine.Networking.DownloadHandler";

constexpr const char* RequestNullMessage = "The web request is null or has been released";
constexpr const char* UploadNullMessage = "The upload handler is null or has been released";
constexpr const char* BufferNullMessage = "The buffer download handler is null or has been released";
constexpr const char* TextureNullMessage = "The texture download handler is null or has been released";
constexpr const char* MediaClipNullMessage = "The media clip download handler is null or has been released";
constexpr const char* ArchiveNullMessage = "The archive download handler is null or has been released";
constexpr const char* TextureNotReadyMessage = "The texture is not downloaded and decoded yet";
constexpr const char* HandlerGoneMessage = "The handler's script object is gone";
constexpr const char* RedirectLimitMessage = "The redirect limit may be at most 128";
constexpr const char* EmptyUploadMessage = "An upload handler needs at least one byte";
// Progress of a request that was not sent yet.
constexpr float NotStartedProgress = -1.0f;

void Register();
}  // namespace WebRequestBindings
