// The records of a stored shader description (state values and tag maps, sub-programs and
// their parameters, passes with their name tables, property declarations, dependencies,
// sub-shaders and the description) in every transfer: each written, then read back natively,
// from the other byte order and by name, with its stored bytes captured; then the rules of the
// name table, the one-byte codes, the version-1 state and the property-name field.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/shaders/serialized_property_name.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/string_pair_map.h"
#include "tests/serialize/transfers/capture_support.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tools/object_file_image.h"

namespace {

// Descriptions hold property ids, tag indices and keywords, which are numbers given out for texts.
// The tables behind them must therefore exist before a test builds its first record.
class ShaderDescriptionTransferTest : public RecordTransferTest {
protected:
    void SetUp() override
    {
        // The base sets up the common strings and conversions first, and the shader tables come on
        // top of them. TearDown goes the other way round.
        RecordTransferTest::SetUp();
        InitShaderPropertyIds();
        InitShaderSystem();
    }
    void TearDown() override
    {
        CleanupShaderSystem();
        RecordTransferTest::TearDown();
    }
};

// Tag maps hold indices for both key and value, so the samples turn both words into indices
// through this.
int32_t Tag(const char* word) { return ShaderNameToIndex(word); }

// Without a property the value is a plain constant and carries NoShaderPropertyId. With one, as in
// StateValue(0.0f, "_Cull"), the id is stored beside the number and both have to survive a
// transfer.
ShaderStateValue StateValue(float value, const char* property = nullptr)
{
    return ShaderStateValue{value, property != nullptr ? ShaderPropertyNameToID(property) : NoShaderPropertyId};
}

// Mixes constants with values bound to properties, and sets blend targets 0 and 3 while 1 and 2
// keep their defaults. A transfer that repeats or skips a target then gives different bytes.
ShaderStateDescription SampleState()
{
    ShaderStateDescription state;
    state.name = "FORWARD";
    state.blendTargets[0].dstColorFactor = StateValue(10.0f);
    state.blendTargets[0].srcColorFactor = StateValue(0.0f, "_SrcBlend");
    state.blendTargets[3].writeMask = StateValue(7.0f);
    state.separateBlendTargets = 1;
    state.depthCompare = StateValue(4.0f);
    state.cullMode = StateValue(0.0f, "_Cull");
    state.stencilOpsFace1.compare = StateValue(8.0f);
    state.stencilValue = StateValue(0.0f, "_StencilRef");
    state.extraVector.y = StateValue(2.5f);
    state.extraVector.property = ShaderPropertyNameToID("_Extra");
    state.extraInt1 = 3;
    state.stageSetValue = 1;
    // Both sides are indices into the name table, whose numbers may differ between runs; what a
    // test compares must not depend on them.
    state.tags.tags[Tag("PassStage")] = Tag("ForwardLighting");
    state.extraInt2 = -7;
    state.forcePassTypeTag = 1;
    return state;
}

// Variant 0 gives blob index 0, tier 3 and FOG_ON; variant 1 gives blob index 3, tier -1 and
// FOG_OFF. The parameter names are the same in both, so two variants in one pass make its name
// table meet each name again.
SubProgramDescription SampleSubProgram(int32_t variant)
{
    SubProgramDescription sub;
    sub.blobIndex = uint32_t(variant * 3);
    // A negative first value is among the bindings to show that the sign is kept. The mask 0x21
    // has bits 0 and 5 set, which are the two other first values.
    sub.channels.bindings = {ChannelBinding{0, 12}, ChannelBinding{-1, 27}, ChannelBinding{5, 3}};
    sub.channels.sourceMask = 0x21;
    sub.tier = variant == 0 ? 3 : -1;
    sub.programType = 2;
    sub.keywordSet.Enable(3);
    // One keyword is enabled by a fixed index, the other by the index its name gets from the
    // table. The checks on the read record look both up in the same way.
    sub.keywordSet.Enable(uint32_t(ShaderNameTable::Lookup(variant == 0 ? "FOG_ON" : "FOG_OFF")));
    VectorParameterDescription colour;
    colour.name = "_Color";
    colour.index = 16;
    colour.dimension = 4;
    colour.type = -1;
    sub.vectorParams.push_back(colour);
    MatrixParameterDescription world;
    world.name = "eg_ObjectToWorld";
    world.arraySize = 2;
    world.rowCount = 4;
    sub.matrixParams.push_back(world);
    TextureParameterDescription albedo;
    albedo.name = "_MainTex";
    albedo.samplerIndex = 1;
    albedo.dimension = 2;
    sub.textureParams.push_back(albedo);
    BufferParameterDescription buffer;
    buffer.name = "_Lights";
    buffer.index = 4;
    sub.bufferParams.push_back(buffer);
    ConstantBufferDescription constants;
    constants.name = "PerMaterial";
    constants.size = 48;
    // The same two parameters appear again inside the constant buffer, so the name conversion has
    // to reach nested lists too.
    constants.vectorParams.push_back(colour);
    constants.matrixParams.push_back(world);
    sub.constantBuffers.push_back(constants);
    BufferParameterDescription binding;
    binding.name = "PerMaterial";
    binding.index = 2;
    sub.constantBufferBindings.push_back(binding);
    ResourceParameterDescription resource;
    resource.name = "_Data";
    resource.secondIndex = 9;
    sub.resourceParams.push_back(resource);
    return sub;
}

// The mask is 2 + 4 = 6, so slots 1 and 2 take part in the name conversion. Slot 1 has two
// sub-programs and slot 2 has one, which makes the lists differ in length.
ShaderPassDescription NormalPass()
{
    ShaderPassDescription pass;
    pass.state = SampleState();
    pass.programMask = (1u << 1) | (1u << 2);
    pass.programs[1].subPrograms = {SampleSubProgram(0), SampleSubProgram(1)};
    pass.programs[2].subPrograms = {SampleSubProgram(1)};
    // A slot whose bit is clear is transferred, but its names are never converted.
    pass.programs[4].subPrograms.resize(1);
    pass.extraFlag = 1;
    return pass;
}

// A pass of this kind carries a name, a texture name and a tag, while its state and programs keep
// their defaults.
ShaderPassDescription GrabPass()
{
    ShaderPassDescription pass;
    pass.kind = ShaderPassKind::GrabPass;
    pass.name = "Grabbed";
    pass.textureName = "_GrabTexture";
    pass.tags.tags[Tag("Order")] = Tag("Transparent");
    return pass;
}

// Only the name of the pass to be used is set.
ShaderPassDescription UsePass()
{
    ShaderPassDescription pass;
    pass.kind = ShaderPassKind::UsePass;
    pass.useName = "Shaders/Base/SHADOWCASTER";
    return pass;
}

// Builds two sub-shaders: the first with one pass of each kind, the second with a single normal
// pass. Lists of different lengths at two levels show whether a read starts each inner list
// afresh.
ShaderDescription TwoPassDescription()
{
    ShaderDescription description;
    ShaderPropertyDeclaration colour;
    colour.name = "_Color";
    colour.description = "Main colour";
    colour.attributes = {"HDR", "Gamma", "PerRendererData"};
    colour.flags = ShaderPropertyColourFlag;
    colour.defaultValue[0] = 1.0f;
    colour.defaultValue[3] = 0.5f;
    ShaderPropertyDeclaration texture;
    texture.name = "_MainTex";
    texture.type = ShaderPropertyType::Texture;
    texture.defaultTexture.name = "white";
    texture.defaultTexture.dimension = 2;
    ShaderPropertyDeclaration odd;
    odd.name = "_Odd";
    // A plain number is used as the type, which must come back unchanged as 9.
    odd.type = 9;
    description.propertyBlock.properties = {colour, texture, odd};
    SubShaderDescription sub;
    sub.passes = {NormalPass(), GrabPass(), UsePass()};
    sub.tags.tags[Tag("Order")] = Tag("Geometry");
    sub.lod = 300;
    SubShaderDescription fallback;
    fallback.passes = {NormalPass()};
    fallback.lod = 100;
    description.subShaders = {sub, fallback};
    description.name = "Shaders/Sample";
    description.secondName = "Second";
    description.fallbackName = "Shaders/Fallback";
    // Two entries share one name with different targets. A container that kept one entry per name
    // would lose the second.
    description.dependencies = {{"BaseMap", "Shaders/BaseMap"}, {"BaseMap", "Shaders/Other"}};
    description.noSubShaderMessage = 1;
    return description;
}

// Writes the record, captures its tree and both byte orders, and reads it back in every read:
// each read gives a record that writes the same bytes, and a record equal to the first read.
template <class R>
R RoundTrip(const std::string& unit, const R& record)
{
    // Names the record in every failure message, since one test calls this for many records.
    SCOPED_TRACE(unit);
    RecordTransfers::Stored stored;
    // Store takes a record it may change, and the caller's is const, so a copy goes in.
    R source = record;
    RecordTransfers::Store(stored, source);
    const std::vector<uint8_t>& native = stored.bytes;
    const std::vector<uint8_t> swapped = stored.BigEndian();
    // The captures pin the stored form itself. The reads below compare the code with itself, and
    // alone they would accept a change made to writer and reader alike.
    Capture::ExpectBytes(unit + ".fieldtree.bin", WriteFlatBlob(stored.tree, false));
    Capture::ExpectBytes(unit + ".stream.bin", native);
    Capture::ExpectBytes(unit + ".stream_swapped.bin", swapped);

    R read;
    const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, native, false);
    EXPECT_FALSE(outcome.failed);
    // The read must end exactly at the last byte; a smaller end would mean a field was left
    // unread.
    EXPECT_EQ(outcome.end, uint32_t(native.size()));
    // The check compares bytes written again and not the records, since a read record may hold
    // tables, such as stored name indices, that the source never had. Write works on a copy, so
    // read is not changed by it.
    EXPECT_EQ(RecordTransfers::Write(read), native) << "native read";

    R readSwapped;
    const RecordTransfers::ReadOutcome swappedOutcome = RecordTransfers::Read(readSwapped, swapped, true);
    EXPECT_FALSE(swappedOutcome.failed);
    EXPECT_EQ(swappedOutcome.end, uint32_t(swapped.size()));
    // Both records come from a read, so here they can be compared directly.
    EXPECT_TRUE(readSwapped == read) << "the swapped read of the other order equals the native read";

    // One tree serves both byte orders, because it gives names, types and sizes, while the byte
    // order is told to the reader by the flag.
    for (const bool bigEndian : {false, true}) {
        R byName;
        EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, bigEndian ? swapped : native, bigEndian));
        EXPECT_EQ(RecordTransfers::Write(byName), native) << (bigEndian ? "by name, big-endian" : "by name");
        EXPECT_TRUE(byName == read);
    }
    // The natively read record is returned, so a caller can look at single fields that a
    // comparison of bytes would not name.
    return read;
}

TEST_F(ShaderDescriptionTransferTest, EveryRecordRoundTripsInEveryTransfer)
{
    StringPairMap pairs;
    pairs.InsertUnique("Queue", "Geometry+1");
    pairs.InsertUnique("Kind", "Opaque");
    RoundTrip("StringPairMap", pairs);
    RoundTrip("ShaderStateValue", StateValue(0.75f, "_Cutoff"));
    ShaderTagMap tags;
    tags.tags[Tag("PassStage")] = Tag("ShadowSource");
    tags.tags[Tag("DisableTypedPassTags")] = Tag("True");
    RoundTrip("ShaderTagMap", tags);
    RoundTrip("ShaderStateDescription", SampleState());
    // A sub-program alone has no name table, as that belongs to the pass. Its names are therefore
    // checked further down, on a whole description.
    RoundTrip("SubProgramDescription", SampleSubProgram(1));
    RoundTrip("ShaderPassDescription", NormalPass());
    RoundTrip("ShaderPassDescription_grab", GrabPass());
    ShaderPropertyDeclaration declaration;
    declaration.name = "_Range";
    declaration.type = ShaderPropertyType::Range;
    declaration.attributes = {"A", "Bee", "Cedar"};
    RoundTrip("ShaderPropertyDeclaration", declaration);
    RoundTrip("ShaderDependency", ShaderDependency{"BaseMap", "Shaders/Base"});
    const ShaderDescription read = RoundTrip("ShaderDescription", TwoPassDescription());
    // Stops the test here if the list is too short, because the lines below index into it.
    ASSERT_EQ(read.subShaders.size(), 2u);
    const ShaderPassDescription& pass = read.subShaders[0].passes[0];
    // This is SampleSubProgram(1) in program slot 1 of the normal pass, so tier -1 and FOG_OFF are
    // the values to expect.
    const SubProgramDescription& sub = pass.programs[1].subPrograms[1];
    EXPECT_EQ(sub.vectorParams[0].name, "_Color");
    EXPECT_EQ(sub.constantBuffers[0].matrixParams[0].name, "eg_ObjectToWorld");
    EXPECT_EQ(sub.vectorParams[0].type, -1);
    EXPECT_EQ(sub.tier, -1);
    EXPECT_TRUE(sub.keywordSet.IsEnabled(3));
    EXPECT_TRUE(sub.keywordSet.IsEnabled(uint32_t(ShaderNameTable::Lookup("FOG_OFF"))));
    // Exactly keyword 3 and FOG_OFF. The FOG_ON of the sub-program read just before must not be
    // left in the set.
    EXPECT_EQ(sub.keywordSet.Count(), 2);
    EXPECT_EQ(pass.state.cullMode.property, ShaderPropertyNameToID("_Cull"));
    EXPECT_EQ(read.subShaders[0].passes[1].textureName, "_GrabTexture");
    EXPECT_EQ(read.subShaders[0].passes[2].useName, "Shaders/Base/SHADOWCASTER");
    EXPECT_EQ(read.propertyBlock.properties[0].attributes,
              (std::vector<CoreString>{"HDR", "Gamma", "PerRendererData"}));
    EXPECT_EQ(read.propertyBlock.properties[2].type, 9);
    EXPECT_EQ(read.dependencies.size(), 2u) << "dependencies of one name both stay";
    EXPECT_EQ(read.noSubShaderMessage, 1);
}

TEST_F(ShaderDescriptionTransferTest, KeywordArraysAndOneByteCodesHaveTheirExactLayout)
{
    // A bare sub-program: blob index, binding count, mask, keyword count; then the two bytes.
    auto keywordBytes = [](std::initializer_list<uint16_t> indices) {
        SubProgramDescription sub;
        for (const uint16_t index : indices)
            sub.keywordIndices.PushBack(index);
        const std::vector<uint8_t> bytes = RecordTransfers::Write(sub);
        // Taken off are the blob index, the binding count and the mask, then seven 4-byte counts
        // of the empty lists: vectors, matrices, textures, buffers, constant buffers, their
        // bindings and resources. What stays is the keyword count, the indices, the two one-byte
        // codes and their padding.
        return bytes.size() - 4 - 4 - 4 - 7 * 4;  // what the keyword block takes
    };
    // One index gives 4 + 2 + 1 + 1 = 8 bytes. The codes follow the index directly; had the array
    // been aligned first, the block would take 12.
    EXPECT_EQ(keywordBytes({7}), 4u + 2 + 1 + 1);
    // Two indices give 4 + 4 + 2 = 10 bytes, and 2 bytes of padding after the codes bring the
    // block to 12.
    EXPECT_EQ(keywordBytes({7, 8}), 4u + 4 + 2 + 2);

    SubProgramDescription fresh;
    SubProgramDescription read;
    // Values other than the defaults are set first, so the defaults expected below must have come
    // from the stream.
    read.blobIndex = 5;
    read.tier = 0;
    RecordTransfers::Read(read, RecordTransfers::Write(fresh), false);
    EXPECT_EQ(read.blobIndex, SubProgramDescription::NoBlob);
    EXPECT_EQ(read.tier, 3);
    EXPECT_EQ(read.programType, 0);

    SubProgramDescription coded;
    // Both codes go through one signed byte, which holds -128 to 127. That is enough for -1 but
    // not for 200.
    coded.tier = -1;
    coded.programType = 200;
    RecordTransfers::Read(read, RecordTransfers::Write(coded), false);
    EXPECT_EQ(read.tier, -1);
    EXPECT_NE(read.programType, 200) << "200 does not fit a signed byte";
}

TEST_F(ShaderDescriptionTransferTest, TheNameTableNumbersTextsByFirstUseAndKeepsTheFirstOfTwins)
{
    ShaderPassDescription pass;
    pass.programMask = 1u << 1;
    SubProgramDescription first;
    VectorParameterDescription a;
    a.name = "_A";
    VectorParameterDescription b;
    b.name = "_B";
    first.vectorParams = {a, b};
    // 200 is enabled before 3 on purpose: the numbering follows the keyword index and not the
    // order of the calls.
    first.keywordSet.Enable(200);
    first.keywordSet.Enable(3);
    SubProgramDescription second;
    second.vectorParams = {b};
    pass.programs[1].subPrograms = {first, second};
    ShaderNameTable::Lookup("KEY_PLACEHOLDER");
    // Walks the parameters of all sub-programs before the keywords: _A gets 0 and _B gets 1, the
    // second sub-program finds _B again, then keyword 3 gets 2 and keyword 200 gets 3.
    pass.AssignNameIndices();
    const SubProgramDescription& numbered = pass.programs[1].subPrograms[0];
    EXPECT_EQ(numbered.vectorParams[0].nameIndex, 0);
    EXPECT_EQ(numbered.vectorParams[1].nameIndex, 1);
    EXPECT_EQ(pass.programs[1].subPrograms[1].vectorParams[0].nameIndex, 1) << "one name, one index";
    ASSERT_EQ(numbered.keywordIndices.Size(), 2u);
    EXPECT_EQ(numbered.keywordIndices[0], 2) << "keyword 3 after the parameter names";
    EXPECT_EQ(numbered.keywordIndices[1], 3) << "then keyword 200";
    EXPECT_EQ(pass.nameIndices.at(ShaderNameTable::GetName(3)), 2);

    // A stored table holding one text twice keeps the first index; an index it lacks keeps the
    // name and sets no keyword.
    ShaderPassDescription stored;
    // Index 4 comes first for _A, so the later 0 is ignored. A parameter stored with index 4 must
    // therefore resolve to _A.
    stored.storedNameIndices = {{"_A", 4}, {"_A", 0}, {"KW_STORED", 1}};
    SubProgramDescription sub;
    VectorParameterDescription known;
    known.nameIndex = 4;
    VectorParameterDescription unknown;
    unknown.name = "kept";
    // The table has no entry 9, so this parameter must keep the name it already holds.
    unknown.nameIndex = 9;
    sub.vectorParams = {known, unknown};
    sub.keywordIndices.PushBack(1);
    sub.keywordIndices.PushBack(7);
    // Bit 3 must be set for slot 3, or AfterRead would leave its sub-programs unconverted.
    stored.programMask = 1u << 3;
    stored.programs[3].subPrograms = {sub};
    // Called by hand, because the stored indices were put into the pass directly and no transfer
    // ran that would have done it.
    stored.AfterRead();
    EXPECT_EQ(stored.nameIndices.at("_A"), 4);
    const SubProgramDescription& resolved = stored.programs[3].subPrograms[0];
    EXPECT_EQ(resolved.vectorParams[0].name, "_A");
    EXPECT_EQ(resolved.vectorParams[1].name, "kept");
    EXPECT_EQ(resolved.keywordSet.Count(), 1);
    EXPECT_TRUE(resolved.keywordSet.IsEnabled(uint32_t(ShaderNameTable::Lookup("KW_STORED"))));

    // Two texts stored with one index: the first in text order names it, and the indices after
    // the repeat still find their own texts.
    ShaderPassDescription twins;
    // Index 0 belongs to both _C and _B, listed against text order. The result must be _B, and
    // index 1 must still lead to _D and not slip by one because of the repeat.
    twins.storedNameIndices = {{"_C", 0}, {"_B", 0}, {"_D", 1}};
    SubProgramDescription twinSub;
    VectorParameterDescription atZero;
    atZero.nameIndex = 0;
    VectorParameterDescription atOne;
    atOne.nameIndex = 1;
    twinSub.vectorParams = {atZero, atOne};
    twins.programMask = 1u << 1;
    twins.programs[1].subPrograms = {twinSub};
    twins.AfterRead();
    EXPECT_EQ(twins.programs[1].subPrograms[0].vectorParams[0].name, "_B");
    EXPECT_EQ(twins.programs[1].subPrograms[0].vectorParams[1].name, "_D");
}

// The state as data stored at version 1 holds it: one blend state at the state level.
struct SingleBlendState {
    // Takes over the type name of the real state, so that the by-name read accepts the stored root
    // as a state. Version 1 is what marks the data as the older form.
    static constexpr const char* TypeName = ShaderStateDescription::TypeName;
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 4;
    CoreString name = "OLD";
    BlendTargetDescription blend;
    ShaderStateValue depthCompare{6.0f};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        // The blend fields are run straight on the visitor and not through Record, so no node of
        // their own encloses them. They end up beside name and depthCompare, which is how version
        // 1 stored them.
        blend.Fields(visitor);
        visitor.Record("depthCompare", depthCompare);
    }
};

TEST_F(ShaderDescriptionTransferTest, AVersionOneStateMovesItsBlendStateIntoTargetZero)
{
    SingleBlendState old;
    old.blend.dstColorFactor = StateValue(5.0f);
    old.blend.writeMask = StateValue(0.0f, "_Mask");
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, old);
    Capture::ExpectBytes("ShaderStateDescription_version1.fieldtree.bin", WriteFlatBlob(stored.tree, false));
    Capture::ExpectBytes("ShaderStateDescription_version1.stream.bin", stored.bytes);

    ShaderStateDescription state;
    // Preset to 1 so that the 0 expected below shows that the conversion resets it.
    state.separateBlendTargets = 1;
    // The old form is read by name, since this read follows the stored tree. A plain stream read
    // would take the bytes in today's layout.
    EXPECT_FALSE(RecordTransfers::ReadByName(state, stored.tree, stored.bytes));
    EXPECT_EQ(state.name, "OLD");
    EXPECT_EQ(state.blendTargets[0].dstColorFactor, StateValue(5.0f));
    EXPECT_EQ(state.blendTargets[0].writeMask.property, ShaderPropertyNameToID("_Mask"));
    const BlendTargetDescription defaults;
    // Target 0 takes the single old blend state, and the others must stay at their defaults
    // instead of receiving copies of it.
    for (int32_t target = 1; target < ShaderStateDescription::BlendTargetCount; ++target)
        EXPECT_EQ(state.blendTargets[target], defaults) << target;
    EXPECT_EQ(state.separateBlendTargets, 0);
    EXPECT_EQ(state.depthCompare.value, 6.0f);
}

TEST_F(ShaderDescriptionTransferTest, TagNamesDifferingInCaseMeetInOneIndexAndTheLaterWins)
{
    StringPairMap pairs;
    // The two keys are different texts to the pair map, so both get stored. They become one entry
    // only when the tag map turns them into indices.
    pairs.InsertUnique("order", "Background");
    pairs.InsertUnique("Order", "Overlay");
    RecordTransfers::Stored form;
    RecordTransfers::Store(form, pairs);
    ShaderTagMap tags;
    tags.tags[Tag("Transient")] = Tag("True");  // entries already held stay
    RecordTransfers::Read(tags, form.bytes, false);
    // Transient was there before the read and the two spellings of order share one index, which
    // makes two entries.
    EXPECT_EQ(tags.tags.size(), 2u);
    // "Order" sorts before "order" byte-wise, so "order" -> "Background" is read last.
    EXPECT_EQ(tags.Find(ShaderTagWord::Order), Tag("Background"));
    EXPECT_EQ(tags.Find(Tag("Transient")), ShaderTagWord::True);

    // Of two stored pairs with one key the first stays; an empty map writes only its count.
    StringPairMap twice;
    std::vector<uint8_t> bytes;
    {
        // The bytes are put together by hand, because a StringPairMap keeps one entry per key and
        // could not write the same key twice.
        ByteImage image(false);
        // A pair count of 2, then each text as its length, its characters and zeros up to the next
        // multiple of four: Key takes 3 + 1, first takes 5 + 3 and second takes 6 + 2.
        image.U32(2).U32(3).Text("Key").Zeros(1).U32(5).Text("first").Zeros(3);
        image.U32(3).Text("Key").Zeros(1).U32(6).Text("second").Zeros(2);
        bytes = image.bytes;
    }
    RecordTransfers::Read(twice, bytes, false);
    EXPECT_EQ(twice.entries.size(), 1u);
    EXPECT_EQ(twice.entries.at("Key"), "first");
    EXPECT_EQ(RecordTransfers::Write(StringPairMap{}), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(RecordTransfers::Write(ShaderTagMap{}), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A record with one property-name field and an integer after it.
struct NamedField {
    static constexpr const char* TypeName = "NamedField";
    // The smallest stored form is an empty name, which is just its 4-byte length, and the 4-byte
    // integer.
    static constexpr uint32_t MinimumStreamSize = 8;
    ShaderPropertyId id = NoShaderPropertyId;
    int32_t after = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The member is a number in memory but is stored as the property's text, because ids are
        // given out at run time. The integer after it shows whether the text's padding was written
        // and read.
        visitor.Value("id", id, FieldList::ValueForm<SerializedPropertyName>{});
        visitor.Int32("after", after, 4);
    }
};

TEST_F(ShaderDescriptionTransferTest, PropertyNameFieldsStoreTextsAlignedAndKeepIdsWhenAbsent)
{
    NamedField empty;
    empty.after = 1;
    // An id without a property is written as a text of length 0, with no padding, and the integer
    // follows at once.
    EXPECT_EQ(RecordTransfers::Write(empty), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    NamedField named;
    named.id = ShaderPropertyNameToID("_Main");
    named.after = 0x01020304;
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, named);
    // The length takes 4 bytes, the text _Main takes 5, padding 3 and the integer 4, which makes
    // 16.
    ASSERT_EQ(stored.bytes.size(), 4u + 5 + 3 + 4);
    for (const bool swapped : {false, true}) {
        NamedField read;
        RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped);
        EXPECT_EQ(read.id, named.id);
        EXPECT_EQ(read.after, 0x01020304) << "the next field starts aligned";
    }
    NamedField byName;
    EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, stored.bytes));
    EXPECT_EQ(byName.id, named.id);

    // Stored without the field: the id stays. Its text stored with another type and no
    // conversion: -1.
    RecordTransfers::Stored renamed;
    RecordTransfers::Store(renamed, named);
    // With the field renamed, the reader finds no id at all and must leave the 77 alone.
    renamed.Rename("id", "other");
    NamedField kept;
    kept.id = 77;
    RecordTransfers::ReadByName(kept, renamed.tree, renamed.bytes);
    EXPECT_EQ(kept.id, 77);
    RecordTransfers::Stored retyped;
    RecordTransfers::Store(retyped, named);
    // Here the id is found, but the text inside it has a type that cannot be converted. Unlike the
    // missing field, this overwrites the 77 with NoShaderPropertyId.
    retyped.Retype("id.name", "Vector3f");
    NamedField converted;
    converted.id = 77;
    RecordTransfers::ReadByName(converted, retyped.tree, retyped.bytes);
    EXPECT_EQ(converted.id, NoShaderPropertyId);
}

TEST_F(ShaderDescriptionTransferTest, EmptyDescriptionsAndMissingFieldsKeepTheirDefaults)
{
    const ShaderDescription empty;
    const std::vector<uint8_t> bytes = RecordTransfers::Write(empty);
    ShaderDescription read;
    // Two elements are present beforehand, so the check shows that a stored count of zero empties
    // the list.
    read.subShaders.resize(2);
    RecordTransfers::Read(read, bytes, false);
    EXPECT_TRUE(read.subShaders.empty());
    EXPECT_TRUE(read.propertyBlock.properties.empty());

    RecordTransfers::Stored stored;
    ShaderDescription flagged = TwoPassDescription();
    RecordTransfers::Store(stored, flagged);
    // The flag was stored as 1 but under a name nobody asks for, so the reader's own default of 0
    // must stay while the sub-shaders still arrive.
    stored.Rename("noSubShaderMessage", "somethingElse");
    ShaderDescription byName;
    EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, stored.bytes));
    EXPECT_EQ(byName.noSubShaderMessage, 0);
    EXPECT_EQ(byName.subShaders.size(), 2u);
}

}  // namespace

namespace {

TEST_F(ShaderDescriptionTransferTest, CutShortAndCraftedDataFailTheReadWithoutReadingPastIt)
{
    RecordTransfers::Stored stored;
    ShaderDescription full = TwoPassDescription();
    RecordTransfers::Store(stored, full);
    // The last four bytes are the flag and its alignment: cut into the flag at the latest.
    for (const size_t keep : {size_t(0), size_t(3), size_t(40), stored.bytes.size() / 2, stored.bytes.size() - 4}) {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut(stored.bytes.begin(), stored.bytes.begin() + std::ptrdiff_t(keep));
        ShaderDescription read;
        const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, cut, false);
        EXPECT_TRUE(outcome.failed);
        // The position must stay within the shortened data, so a failed read does not count bytes
        // that are not there.
        EXPECT_LE(outcome.end, uint32_t(cut.size()));
    }
    // A count no data could hold is refused before anything is sized.
    for (const uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 1000u}) {
        ByteImage image(false);
        image.U32(count).Zeros(64);
        ShaderDescription read;
        const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, image.bytes, false);
        EXPECT_TRUE(outcome.failed) << count;
        // An empty list shows that the count was turned down before any element was made.
        EXPECT_TRUE(read.propertyBlock.properties.empty()) << count;
    }
    SubProgramDescription sub;
    ByteImage keywords(false);
    // Blob index, binding count and mask are zero, then comes the keyword count. 0x40000000
    // two-byte indices would need 0x80000000 bytes, and 16 are left.
    keywords.U32(0).U32(0).U32(0).U32(0x40000000u).Zeros(16);
    EXPECT_TRUE(RecordTransfers::Read(sub, keywords.bytes, false).failed);
    EXPECT_EQ(sub.keywordIndices.Size(), 0u);
}

}  // namespace
