#pragma once
// ArchiveRequest: what the archive load operations and the web module's download requests
// answer about the asset archive they deliver. GetArchiveOfRequest is their common reader.
//
// A request that holds its archive itself (kind HoldsArchiveKind) answers it through
// HeldArchive; every other request names it by the instance id of its result.

#include <cstdint>

class AssetArchive;

class ArchiveRequest {
public:
    // The kind of a request that holds the archive itself.
    static constexpr int32_t HoldsArchiveKind = 2;

    virtual ~ArchiveRequest() = default;
    virtual bool IsDone() const = 0;
    // Completes the request on the calling thread (no result).
    virtual void Finish() = 0;
    virtual int32_t Kind() const = 0;
    // The instance id of the request's result object; 0 when none.
    virtual int32_t ResultInstanceId() const = 0;
    // The archive a request of kind HoldsArchiveKind holds; null for the others.
    virtual AssetArchive* HeldArchive() const { return nullptr; }
};

// The archive a finished request delivers: null for a null request or one that is not done;
// otherwise the request is finished, and answers its held archive (kind HoldsArchiveKind) or
// its result object when that derives from AssetArchive.
AssetArchive* GetArchiveOfRequest(ArchiveRequest* request);
