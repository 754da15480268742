// The script calls of upload handlers and of the buffer, texture, media-clip and archive
// download handlers. Every creation ties the new handler to its script object in one way
// (AdoptUpload, AdoptDownload); every getter checks its receiver, with its kind's message,
// before anything else.

#include <cstring>

#include "core/hash/hash128.h"
#include "files/assets/asset_archive.h"
#include "modules/web/archive_download_handler.h"
#include "modules/web/bindings/web_binding_support.h"
#include "modules/web/bindings/web_request_bindings.h"
#include "modules/web/buffer_download_handler.h"
#include "modules/web/media_clip_download_handler.h"
#include "modules/web/texture_download_handler.h"
#include "modules/web/upload_handler.h"
#include "objects/object_ref.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_exception.h"

namespace WebRequestBindings {

namespace {

// Raises for a word that was never set or that ReleaseUpload has cleared. The cast does not check
// the type: it relies on the word having been stored by AdoptUpload as an UploadHandler pointer.
UploadHandler& UploadOf(ScriptObjectPtr self)
{
    auto* handler = static_cast<UploadHandler*>(HandleStyle::RecordWord(self));
    if (handler == nullptr)
        ScriptException::ThrowNullReference("%s", UploadNullMessage);
    return *handler;
}

// The handler of the receiver, of the kind Handler; the null-reference exception with the
// kind's message for a null object or word, or a word of another kind.
template <class Handler>
Handler& DownloadOf(ScriptObjectPtr self, const char* nullMessage)
{
    // The word was stored as a DownloadHandler pointer, so it must be cast back to that exact type
    // before the dynamic cast can look at the real kind. GetTextureData on a buffer handler, for
    // example, ends up null here and raises the texture message.
    auto* handler = dynamic_cast<Handler*>(static_cast<DownloadHandler*>(HandleStyle::RecordWord(self)));
    if (handler == nullptr)
        ScriptException::ThrowNullReference("%s", nullMessage);
    return *handler;
}

// ===== Upload handlers ===========================================================================

void CreateRaw(ScriptObjectPtr self, ScriptArrayPtr bytes)
{
    // Null and empty differ: a null array makes a handler with no data, an empty one raises. The
    // test comes before Create, so nothing has to be undone when it raises.
    if (bytes != nullptr && ScriptArray::Length(bytes) == 0)
        ScriptException::ThrowC("%s", EmptyUploadMessage);
    const uint32_t count = bytes != nullptr ? ScriptArray::Length(bytes) : 0;
    // The element address is taken only when there is an element 0 to point at.
    const void* data = count != 0 ? ScriptArray::ElementAddress(bytes, 0, 1) : nullptr;
    AdoptUpload(self, RawUploadHandler::Create(data, count));
}

ScriptArrayPtr GetUploadData(ScriptObjectPtr self)
{
    const UploadHandler& handler = UploadOf(self);
    // The count is read once and used both for the choice of pointer and for the copy, so the two
    // agree. With nothing remaining, Data is not asked for and the script gets an empty array, not
    // null.
    const uint64_t remaining = handler.RemainingBytes();
    return ByteArray(remaining != 0 ? handler.Data() : nullptr, remaining);
}

ScriptStringPtr GetContentType(ScriptObjectPtr self) { return TextOrNull(&UploadOf(self).ContentType()); }
// A null type arrives as empty text, through TextOf.
void SetContentType(ScriptObjectPtr self, ScriptStringArg type) { UploadOf(self).SetContentType(TextOf(type)); }
float GetUploadHandlerProgress(ScriptObjectPtr self) { return UploadOf(self).Progress(); }

// ===== Download handlers: what every kind answers ================================================

void CreateBuffer(ScriptObjectPtr self) { AdoptDownload(self, BufferDownloadHandler::Create()); }

// Asks for the base kind, so it works on every download handler, whatever its kind; a missing one
// raises with the buffer message.
bool DownloadIsDone(ScriptObjectPtr self) { return DownloadOf<DownloadHandler>(self, BufferNullMessage).IsDone(); }

// GetData of the three buffer kinds: one body, each with its kind's check.
ScriptArrayPtr DataOf(const DownloadHandler& handler)
{
    // A size of 0 skips the Data call and yields an empty array. The bytes are copied, so the
    // array stays usable after the handler is released.
    const uint64_t size = handler.DataSize();
    return ByteArray(size != 0 ? handler.Data() : nullptr, size);
}
// Bound to the base class and checked against the base kind, so any download handler is accepted.
// The texture and media-clip versions below accept only their own kind.
ScriptArrayPtr GetBufferData(ScriptObjectPtr self) { return DataOf(DownloadOf<DownloadHandler>(self, BufferNullMessage)); }
ScriptArrayPtr GetTextureData(ScriptObjectPtr self)
{
    return DataOf(DownloadOf<TextureDownloadHandler>(self, TextureNullMessage));
}
ScriptArrayPtr GetMediaClipData(ScriptObjectPtr self)
{
    return DataOf(DownloadOf<MediaClipDownloadHandler>(self, MediaClipNullMessage));
}

// Never null: a handler without data gives the empty text.
ScriptStringPtr GetText(ScriptObjectPtr self)
{
    const DownloadHandler& handler = DownloadOf<DownloadHandler>(self, BufferNullMessage);
    const uint64_t size = handler.DataSize();
    // Both conditions are needed: a size without data would otherwise hand a null pointer to the
    // string conversion.
    if (size == 0 || handler.Data() == nullptr)
        return ScriptString::NewFromUtf8("");
    // The length is passed explicitly, so the data does not need a terminating NUL.
    return ScriptString::NewFromUtf8Len(reinterpret_cast<const char*>(handler.Data()), int32_t(size));
}

// ===== Texture, media-clip and archive kinds ===================================================

void CreateTexture(ScriptObjectPtr self, int32_t readable)
{
    AdoptDownload(self, TextureDownloadHandler::Create(Binding::ToBool(readable)));
}

ScriptObjectPtr GetTexture(ScriptObjectPtr self)
{
    const TextureDownloadHandler& handler = DownloadOf<TextureDownloadHandler>(self, TextureNullMessage);
    // An unfinished download raises instead of answering null, so a script can tell too early from
    // no texture.
    if (!handler.IsDone())
        ScriptException::ThrowD("%s", TextureNotReadyMessage);
    // The handler keeps an object id rather than a pointer; it is looked up again on each call.
    return Binding::WrapperOf(ObjectRef::Dereference(handler.TextureId()));
}

void CreateMediaClip(ScriptObjectPtr self, ScriptStringArg url, int32_t clipType)
{
    // The text behind c_str is a temporary that lasts only until this statement ends, so the
    // pointer is good for the Create call and no longer. The archive creations below pass their
    // URL the same way.
    AdoptDownload(self, MediaClipDownloadHandler::Create(TextOf(url).c_str(), clipType));
}

ScriptObjectPtr GetMediaClip(ScriptObjectPtr self)
{
    // No check for completion here, unlike GetTexture: the script gets whatever the handler
    // answers at that moment. GetMovie and GetArchive behave alike.
    return Binding::WrapperOf(DownloadOf<MediaClipDownloadHandler>(self, MediaClipNullMessage).GetClip());
}

ScriptObjectPtr GetMovie(ScriptObjectPtr self)
{
    return Binding::WrapperOf(DownloadOf<MediaClipDownloadHandler>(self, MediaClipNullMessage).GetMovie());
}

void CreateArchive(ScriptObjectPtr self, ScriptStringArg url, uint32_t crc)
{
    AdoptDownload(self, ArchiveDownloadHandler::Create(TextOf(url).c_str(), crc));
}

// The 128-bit hash arrives as its four 32-bit words in memory order, each little-endian.
void CreateCachedArchive(ScriptObjectPtr self, ScriptStringArg url, uint32_t hash0, uint32_t hash1, uint32_t hash2,
                         uint32_t hash3, uint32_t crc)
{
    Hash128 hash;
    // The loop takes word index / 4 and shifts it by 8 * (index % 4). With hash0 = 0x04030201,
    // bytes 0 to 3 become 01, 02, 03, 04; byte 5 is the second lowest byte of hash1. Shifting
    // gives the same bytes whatever the byte order of the machine.
    const uint32_t words[] = {hash0, hash1, hash2, hash3};
    for (int32_t index = 0; index < 16; ++index)
        hash.bytes[index] = uint8_t(words[index / 4] >> (8 * (index % 4)));
    AdoptDownload(self, ArchiveDownloadHandler::Create(TextOf(url).c_str(), hash, crc));
}

ScriptObjectPtr GetArchive(ScriptObjectPtr self)
{
    return Binding::WrapperOf(DownloadOf<ArchiveDownloadHandler>(self, ArchiveNullMessage).GetArchive());
}

// Class, script name and function are given separately because several classes share a script
// name: GetData leads to GetUploadData, GetBufferData, GetTextureData or GetMediaClipData,
// depending on the class.
#define HANDLER_ENTRY(cls, name, function) BindNativeCall<&function>(cls "::" name)

// Release is bound only on the two base classes, to the functions shared with the other bindings,
// so every kind is released in the same way. The end mark closes the table and must stay last.
const NativeCallBinding HandlerEntries[] = {
    HANDLER_ENTRY("Engine.Networking.UploadHandler", "CreateRaw", CreateRaw),
    HANDLER_ENTRY("Engine.Networking.UploadHandler", "Release", ReleaseUpload),
    HANDLER_ENTRY("Engine.Networking.UploadHandler", "GetData", GetUploadData),
    HANDLER_ENTRY("Engine.Networking.UploadHandler", "GetContentType", GetContentType),
    HANDLER_ENTRY("Engine.Networking.UploadHandler", "SetContentType", SetContentType),
    HANDLER_ENTRY("Engine.Networking.UploadHandler", "GetProgress", GetUploadHandlerProgress),
    HANDLER_ENTRY("Engine.Networking.DownloadHandler", "CreateBuffer", CreateBuffer),
    HANDLER_ENTRY("Engine.Networking.DownloadHandler", "Release", ReleaseDownload),
    HANDLER_ENTRY("Engine.Networking.DownloadHandler", "IsDone", DownloadIsDone),
    HANDLER_ENTRY("Engine.Networking.DownloadHandler", "GetData", GetBufferData),
    HANDLER_ENTRY("Engine.Networking.DownloadHandler", "GetText", GetText),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerTexture", "CreateTexture", CreateTexture),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerTexture", "GetData", GetTextureData),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerTexture", "GetTexture", GetTexture),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerMediaClip", "CreateMediaClip", CreateMediaClip),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerMediaClip", "GetData", GetMediaClipData),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerMediaClip", "GetMediaClip", GetMediaClip),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerMediaClip", "GetMovie", GetMovie),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerArchive", "CreateArchive", CreateArchive),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerArchive", "CreateCachedArchive", CreateCachedArchive),
    HANDLER_ENTRY("Engine.Networking.DownloadHandlerArchive", "GetArchive", GetArchive),
    NativeCallBinding::EndMark(),
};

#undef HANDLER_ENTRY

}  // namespace

void RegisterHandlerCalls() { RegisterNativeCallTable(HandlerEntries); }

}  // namespace WebRequestBindings
