#pragma once
// The object store as the object model sees it: the services of the serialization library
// that objects/ calls upward. The serialization library fills the record at start-up; tests
// fill it with fakes.
//
// With a slot empty the object model behaves as without a store: no id loads (a positive id
// not in memory dereferences to null and is not available), forgetting an id does nothing,
// and file references convert to zeros.

#include <cstdint>
#include <string_view>

#include "core/containers/dynamic_array.h"

class NativeObject;
struct TypeRecord;

// An object reference as a file holds it: the index of the referenced file in the
// referencing file's list of external files (0 = that file itself) and the object's local id.
struct FileReference {
    int32_t fileIndex;
    int64_t localId;
};

// Where the store keeps an object: its file index in the store's file table and its local
// id; (-1, 0) for an id that is in no file.
struct StoredObjectLocation {
    int32_t fileIndex;
    int64_t localId;
};

// The mode of ObjectStoreSlots::LoadByInstanceId: the object model passes Default alone.
enum class StoreLoadMode : int32_t {
    Default = -1,
};

// The mode of ObjectStoreSlots::ForgetInstanceId.
enum class ForgetMode : int32_t {
    KeepInFile = 0,    // only the id's (file, local id) mapping goes
    DropFromFile = 1,  // the open file is also told that the object is gone (it is destroyed)
};

struct ObjectStoreSlots {
    // Loads the object of a positive id from its file; ids of 0 or less are never passed.
    NativeObject* (*LoadByInstanceId)(int32_t instanceId, StoreLoadMode mode) = nullptr;
    // Drops the id's (file, local id) mapping, and with DropFromFile tells the open file that
    // the object is gone. Clears the persistent bit of an object in memory.
    void (*ForgetInstanceId)(int32_t instanceId, ForgetMode mode) = nullptr;
    // Whether the id maps to an object of an available file.
    bool (*CanLoad)(int32_t instanceId) = nullptr;
    // The object for the id, made from the file's object table without reading it when it is
    // not in memory.
    NativeObject* (*GetUnreadObject)(int32_t instanceId) = nullptr;
    // The object a running load has made for the id and not yet integrated.
    NativeObject* (*GetObjectInPreparation)(int32_t instanceId) = nullptr;
    // The reference of an object in the file being written, and the instance id of a
    // reference read from the file being loaded.
    void (*ToFileReference)(const NativeObject* object, FileReference& out) = nullptr;
    void (*ResolveFileReference)(const FileReference& reference, int32_t& outInstanceId) = nullptr;
    // For each id in order, appends the record of the class its file's type table gives
    // for it (null when the id is in no file), without reading the object.
    void (*TypeRecordsOfIds)(const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& out) = nullptr;
    // The same, and also appends each id's location.
    void (*TypeRecordsAndReferencesOfIds)(const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& outTypes,
                                          DynamicArray<StoredObjectLocation>& outLocations) = nullptr;
    // Closes the file of the path; freeDeletedList also drops its list of deleted objects.
    void (*CloseFile)(std::string_view path, bool freeDeletedList) = nullptr;
};

ObjectStoreSlots& GetObjectStoreSlots();
