#pragma once
// The fixture of the core records' transfer tests: the object system with the core classes
// and their transfer routines registered, objects of one record class produced on demand and
// destroyed at teardown, and the hash helpers the records' tables compare with.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/hash/hash128.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "serialize/class_transfer_registration.h"

// A hash whose bytes count up from seed.
inline Hash128 SeededHash(uint8_t seed)
{
    Hash128 hash{};
    for (uint32_t index = 0; index < 16; ++index)
        hash.bytes[index] = uint8_t(seed + index);
    return hash;
}

inline std::vector<uint8_t> BytesOf(const Hash128& hash) { return std::vector<uint8_t>(hash.bytes, hash.bytes + 16); }

template <class Record>
class CoreRecordTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        TypeRegistry::Finalise();
        RegisterClassTransfers();
    }
    void TearDown() override
    {
        for (Record* record : produced)
            NativeObject::Destroy(record);
        UnregisterClassTransfers();
        ObjectSystem::Teardown();
        CommonStringSet::Destroy();
    }

    Record* Produce()
    {
        produced.push_back(
            static_cast<Record*>(ProduceObject(&Record::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)));
        return produced.back();
    }

    std::vector<Record*> produced;
};
