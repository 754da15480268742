/*
 * Reads the archive out of a finished request, whichever way the request names it.
 */
#include "files/assets/archive_request.h"

#include "files/assets/asset_archive.h"
#include "objects/object_ref.h"

AssetArchive* GetArchiveOfRequest(ArchiveRequest* request)
{
    if (request == nullptr || !request->IsDone())
        return nullptr;
    // Runs on each call, before the result is read, so a request has to allow Finish more than
    // once.
    request->Finish();
    if (request->Kind() == ArchiveRequest::HoldsArchiveKind)
        return request->HeldArchive();
    NativeObject* result = ObjectRef::Dereference(request->ResultInstanceId());
    return result != nullptr && result->IsDerivedFrom(AssetArchive::typeRecord) ? static_cast<AssetArchive*>(result)
                                                                               : nullptr;
}
