#pragma once
// RetainedObjects: keeps objects that native code holds outside serialized data (a playback
// graph holding a clip, say) alive across unreferenced-object collections. While at least
// one RetainedObjectHandle holds an object's instance id, the collection marks the object.
//
// The counts live in one process-wide dense hash map from instance id to a signed 32-bit
// count (IntegerHash, empty key 0, deleted key -1, buckets under Label128), made on first
// use, which also enters RetainedObjects::MarkAll on GlobalCallbacks list 7; Destroy frees
// it at shut-down. A key is in the map exactly while its count is above 0. Main thread only.

#include <cstdint>

class MarkingContext;

namespace RetainedObjects {
void Retain(int32_t instanceId);
// Decrements the count and erases the entry at 0; an id not in the map is left alone.
void Release(int32_t instanceId);
// The count of an id (0 when not held).
int32_t CountOf(int32_t instanceId);
// The list-7 listener: every key to the collector's mark operation, in bucket order.
void MarkAll(MarkingContext* context);
// Leaves list 7 and frees the map.
void Destroy();
}  // namespace RetainedObjects

// Holds one retain of an object's id while it holds it (0: empty).
class RetainedObjectHandle {
public:
    RetainedObjectHandle() = default;
    explicit RetainedObjectHandle(int32_t instanceId);
    RetainedObjectHandle(const RetainedObjectHandle& other) : RetainedObjectHandle(other.instanceId) {}
    RetainedObjectHandle& operator=(const RetainedObjectHandle& other)
    {
        Assign(other);
        return *this;
    }
    ~RetainedObjectHandle() { Release(); }

    // Nothing for the same handle or the same id; otherwise releases the old id and retains
    // the new one.
    void Assign(const RetainedObjectHandle& other);
    // Releases the held id and empties the handle, so that a handle never releases twice.
    void Release();
    int32_t GetInstanceId() const { return instanceId; }

private:
    int32_t instanceId = 0;
};
