#pragma once
// The fixture of the core records' transfer tests: the engine started up to its class
// transfers (tests/support/engine_test_startup.h), objects of one record class produced on demand and
// destroyed at teardown, and the hash helpers the records' tables compare with.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/hash/hash128.h"
#include "tests/support/engine_test_libraries.h"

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
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    }
    void TearDown() override
    {
        for (Record* record : produced)
            NativeObject::Destroy(record);
        startup.Stop();
    }

    Record* Produce()
    {
        produced.push_back(
            static_cast<Record*>(ProduceObject(&Record::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)));
        return produced.back();
    }

    EngineTestStartup startup;
    std::vector<Record*> produced;
};
