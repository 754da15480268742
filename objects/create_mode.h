#pragma once
// CreateMode: the integer every class factory, every constructor and ProduceObject receive.

#include <cstdint>

enum class CreateMode : int32_t {
    Normal = 0,      // register the new object in the InstanceIdMap under the global object lock
    ForLoading = 1,  // leave it unregistered: the object store registers it once it is read
    NoLock = 2,      // register it without the lock (clone and instantiate code, main thread)
};
