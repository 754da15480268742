// The seeds of the animation assets fuzz target (fuzz/animation_assets_fuzz.cpp): a human rig,
// a controller with a state machine and an override, each in every context, and a controller
// whose stored definition fails its check. The test checks that every seed reads back as it was
// written; with ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/animation_assets_corpus) it also
// writes them there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/controller_override.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_flags.h"
#include "tests/modules/animation/asset_test_support.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

// Options of the target: context (0 native, 1 swapped, 2 by name), class << 2 (0 rig, 1
// controller, 2 override), 0x80 by-name data in the other byte order.
constexpr uint8_t Native = 0;
constexpr uint8_t Swapped = 1;
constexpr uint8_t ByName = 2;
constexpr uint8_t Rig = 0 << 2;
constexpr uint8_t Controller = 1 << 2;
constexpr uint8_t Override = 2 << 2;
constexpr uint8_t BigEndian = 0x80;
constexpr uint32_t ControllerSize = 4096;

// One fuzz input, kept in two parts until it is written out. The low two bits of options give the
// context and the next two the class, so an override read by name from swapped data is 0x80 | 8 |
// 2 = 0x8A.
struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> data;
};

// Six classes are registered but only four of them register transfers here. A class whose objects
// this test writes or reads has to be in both lists.
EngineTestLibrary AssetsLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] {
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        ControllerAsset::RegisterClass();
        AnimationControllerAsset::RegisterClass();
        RigAsset::RegisterClass();
        ControllerOverride::RegisterClass();
    };
    library.registerTransfers = [] {
        AnimationClip::RegisterTransfers();
        AnimationControllerAsset::RegisterTransfers();
        RigAsset::RegisterTransfers();
        ControllerOverride::RegisterTransfers();
    };
    return library;
}

class AnimationAssetsFuzzSeedsTest : public AssetTest {
protected:
    void SetUp() override { StartWith(AssetsLibrary()); }

    // Gives the native stored bytes. The seeds are made with it, and the test calls it again on an
    // object it has read to compare the two.
    static std::vector<uint8_t> Write(NativeObject& object)
    {
        BoundWriter writer;
        object.TransferWrite(writer.transfer);
        return writer.Complete();
    }
    // Builds one layer and one state machine with two states. The default state is stored
    // unchecked, so that a caller can ask for an index no state has.
    ControllerDefinition* Definition(uint32_t defaultState)
    {
        // Placed in the allocator's memory, as are the other parts, so nothing here is to be freed
        // with delete. The result is usable only while the allocator lives.
        auto* definition = new (allocator.Allocate(sizeof(ControllerDefinition), 4)) ControllerDefinition();
        auto* machine = new (allocator.Allocate(sizeof(StateMachineDefinition), 4)) StateMachineDefinition();
        machine->defaultState = defaultState;
        // The array is allocated untyped and its two slots are filled in the loop below. Its
        // length must match the loop's bound.
        auto* states = static_cast<OffsetPtr<StateDefinition>*>(
            OffsetPtrArray::AllocateIndices(RefOf(machine->states, &allocator), 2));
        for (uint32_t index = 0; index < 2; ++index) {
            StateDefinition* state = StateDefinition::New(allocator);
            auto* transitions = static_cast<OffsetPtr<TransitionDefinition>*>(
                OffsetPtrArray::AllocateIndices(RefOf(state->transitions, &allocator), 1));
            TransitionDefinition* transition = TransitionDefinition::New(allocator);
            // Each state leads to the other: state 0 to 1 and state 1 to 0.
            transition->destination = 1 - index;
            transitions[0].Set(transition);
            states[index].Set(state);
        }
        static_cast<OffsetPtr<StateMachineDefinition>*>(
            OffsetPtrArray::AllocateIndices(RefOf(definition->stateMachines, &allocator), 1))[0]
            .Set(machine);
        static_cast<OffsetPtr<LayerDefinition>*>(OffsetPtrArray::AllocateIndices(RefOf(definition->layers, &allocator), 1))[0]
            .Set(LayerDefinition::New(allocator));
        return definition;
    }
    // The three contexts of one stored object.
    void AddEveryContext(std::vector<Seed>& seeds, const std::string& name, uint8_t classBits, NativeObject& object)
    {
        // Two byte blocks make four seeds. The reads by name reuse the native and the swapped
        // bytes, and only the options byte tells them apart from the direct reads.
        const std::vector<uint8_t> native = Write(object);
        // The stored form is needed for its field tree: swapping has to know where each field lies
        // and how wide it is, which the bytes alone do not tell.
        StoredForm stored;
        StoreObject(stored, object);
        seeds.push_back({name + "_native", uint8_t(Native | classBits), native});
        seeds.push_back({name + "_swapped", uint8_t(Swapped | classBits), StoredFormWalk::Swapped(stored.tree, native)});
        seeds.push_back({name + "_by_name", uint8_t(ByName | classBits), native});
        seeds.push_back({name + "_by_name_big_endian", uint8_t(ByName | classBits | BigEndian),
                         StoredFormWalk::Swapped(stored.tree, native)});
    }

    // Gives 13 seeds: four forms of each of the three objects and the refused controller. The
    // controller has to be made before the override, which stores its instance id.
    std::vector<Seed> MakeSeeds()
    {
        std::vector<Seed> seeds;
        RigAsset* rig = Make<RigAsset>();
        RigNameTable table;
        table.AddName("Hips");
        rig->SetDefinition(*RigFixture::Build(allocator), table);
        AddEveryContext(seeds, "human_rig", Rig, *rig);

        AnimationControllerAsset* controller = Make<AnimationControllerAsset>();
        // The controller gets its definition by reading a stream, the same way a stored asset
        // would, so its seeds are then written from an object that has been through a read.
        BoundReader reader(ControllerAssetStream(*Definition(0), ControllerSize, allocator));
        controller->TransferRead(reader.transfer);
        AddEveryContext(seeds, "controller", Controller, *controller);
        // Default state 7 does not exist among the two states. The class bits stand alone in the
        // options, which makes this a native read.
        seeds.push_back({"controller_refused_default_state", Controller,
                         ControllerAssetStream(*Definition(7), ControllerSize, allocator)});

        ControllerOverride* override = Make<ControllerOverride>();
        override->SetController(controller->GetInstanceId());
        AddEveryContext(seeds, "override", Override, *override);
        return seeds;
    }

    BlobTest::BumpAllocator allocator{64 * 1024};
};

TEST_F(AnimationAssetsFuzzSeedsTest, EverySeedReadsBackAsWritten)
{
    const std::vector<Seed> seeds = MakeSeeds();
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        // Takes the options apart again: 0x8A & 3 is 2, by name, and (0x8A >> 2) & 3 is 2, the
        // third record. The order of records must therefore follow the class constants, and class
        // value 3 has no entry.
        const uint8_t context = seed.options & 3u;
        const TypeRecord* records[] = {&RigAsset::typeRecord, &AnimationControllerAsset::typeRecord,
                                       &ControllerOverride::typeRecord};
        const TypeRecord& record = *records[(seed.options >> 2) & 3u];
        NativeObject* object = ProduceObject(&record, 0, LabelCoreRecords, CreateMode::Normal);
        made.insert(made.begin(), object);
        if (context == ByName) {
            // A read by name needs a field tree besides the data. A new object of the same class
            // supplies the tree, and its own bytes are then replaced by those of the seed.
            NativeObject* fresh = ProduceObject(&record, 0, LabelCoreRecords, CreateMode::Normal);
            made.insert(made.begin(), fresh);
            StoredForm stored;
            StoreObject(stored, *fresh);
            stored.size = uint32_t(seed.data.size());
            // The buffer is longer than the data by TrailingBytes, and these stay zero because the
            // copy below fills only the first part. An ASSERT is used since the copy needs the
            // full room.
            ASSERT_TRUE(stored.bytes.ResizeZeroFilled(stored.size + StoredForm::TrailingBytes, LabelTempThread));
            std::copy(seed.data.begin(), seed.data.end(), stored.bytes.begin());
            BoundByName reader(stored, (seed.options & BigEndian) != 0 ? FlagBits(TransferFlags::SwapStoredData) : 0);
            object->TransferByName(reader.transfer);
            // A field found by name must be closed again; a count above zero would mean that some
            // branch left one open.
            EXPECT_EQ(reader.transfer.OpenFieldCount(), 0u);
        } else {
            BoundReader reader(seed.data);
            if (context == Swapped)
                object->TransferReadSwapped(reader.transfer);
            else
                object->TransferRead(reader.transfer);
            EXPECT_FALSE(reader.transfer.Failed());
            // The read must end just at the last byte. Stopping short or running on would show
            // that reading and writing disagree on the layout.
            EXPECT_EQ(reader.End(), seed.data.size());
        }
        // Write gives native bytes, so seeds in the other byte order cannot match it, and the
        // refused definition is not expected to come back. The comparison is left for the native
        // and the plain by-name seeds, six in all.
        if (seed.name.find("refused") == std::string::npos && (seed.options & 3u) != Swapped &&
            (seed.options & BigEndian) == 0) {
            EXPECT_EQ(Write(*object), seed.data);
        }
    }

    // Comes after the loop, so a failed ASSERT above leaves the folder as it was.
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds) {
        // The stream does not create folders, so a missing one fails the ASSERT below. The options
        // byte comes first in the file and the data follows directly, which makes each file one
        // byte longer than its data.
        std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
        file.put(char(seed.options));
        file.write(reinterpret_cast<const char*>(seed.data.data()), std::streamsize(seed.data.size()));
        ASSERT_TRUE(file.good()) << seed.name;
    }
}

}  // namespace
