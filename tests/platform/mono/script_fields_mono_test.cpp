// Script fields end to end on the installed Mono, with the classes of EngineTestFields.dll: an
// object with a field of every kind through the stream write and native read and through the
// script-facing JSON, a remap pass over its references, a big-endian fixture through the swapped
// read, a by-name read against an older stored form, and a script class beside a native class of
// the same fields (field tree and bytes). Each class can fill itself with known values and describe every field as one text, so
// two objects compare field by field. Mono starts once per process: every case runs in its own.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "files/cache/byte_array_cache_providers.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/layer_mask.h"
#include "math/vector3.h"
#include "objects/component.h"
#include "objects/object_ref.h"
#include "objects/object_system.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/json/script_json.h"
#include "scripting/script_api.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_nested.h"
#include "scripting/script_core.h"
#include "scripting/script_field_command.h"
#include "scripting/script_invocation.h"
#include "scripting/script_transfer.h"
#include "scripting/script_wrapper.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_rename.h"
#include "tests/objects/test_class_registration.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr const char* UserAssembly = "EngineTestFields.dll";
constexpr const char* UserNamespace = "EngineTests.Fields";

// The native object the reference fields point at; its wrapper is of its nearest base with a
// script class, Engine.Core.Component.
class FieldTarget : public Component {
public:
    static constexpr int32_t PersistentId = 332;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &Component::typeRecord, "FieldTarget", PersistentId, &ConstructObject<FieldTarget>,
                       0, 0, sizeof(FieldTarget));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FieldTarget(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

using Bytes = std::vector<uint8_t>;

class MonoScriptFieldsTest : public MonoScriptWorldTest {
protected:
    MonoScriptFieldsTest() : MonoScriptWorldTest(UserAssembly, UserNamespace) {}

    void RegisterTestClasses() override { FieldTarget::RegisterClass(); }

    void SetUp() override
    {
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        target = static_cast<FieldTarget*>(
            ProduceObject(&FieldTarget::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(target, nullptr);
        targetWrapper = Keep(ScriptObject::GetOrCreateWrapper(target));
        ASSERT_NE(targetWrapper, nullptr);
    }

    void TearDown() override
    {
        for (ScriptGCHandle handle : handles)
            ScriptGCHandles::Free(handle);
        TransferRename::DestroyGlobal();
        MonoScriptWorldTest::TearDown();
    }

    ScriptClassPtr UserClass(const char* name)
    {
        ScriptClassPtr klass = MonoScriptWorldTest::UserClass(name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }

    // Pinned for the test: the transfers read and write the objects in place while the
    // collector may run.
    ScriptObjectPtr Keep(ScriptObjectPtr object)
    {
        if (object != nullptr)
            handles.push_back(ScriptGCHandles::NewPinned(object));
        return object;
    }

    // A new object without its constructor run: every field starts zero or null.
    ScriptObjectPtr Fresh(ScriptClassPtr klass) { return Keep(ScriptObject::New(klass)); }

    ScriptObjectPtr Constructed(ScriptClassPtr klass)
    {
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr object = Keep(ScriptObject::NewConstructed(klass, &exception));
        EXPECT_EQ(exception, nullptr);
        return object;
    }

    // The class's Fill method, given the reference target when it takes one.
    ScriptObjectPtr Filled(ScriptClassPtr klass, bool withTarget)
    {
        ScriptObjectPtr object = Constructed(klass);
        ScriptInvocation fill;
        fill.InitForObject(object, "Fill");
        if (withTarget)
            fill.PushObject(targetWrapper);
        ScriptObjectPtr exception = nullptr;
        fill.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
        return object;
    }

    static std::string Describe(ScriptObjectPtr object)
    {
        ScriptInvocation describe;
        describe.InitForObject(object, "Describe");
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr text = describe.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
        return ScriptString::ToStdString(static_cast<ScriptStringPtr>(text));
    }

    static Bytes Write(ScriptObjectPtr object, ScriptClassPtr klass)
    {
        DynamicArray<uint8_t> out(LabelTempThread);
        ByteArrayWriteProvider provider(out);
        StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                   StreamWriteTransfer::EngineSecondWriterWord);
        writer.writer.Init(&provider);
        ScriptTransfer::Write(writer, object, klass, nullptr);
        EXPECT_TRUE(writer.writer.Complete());
        return Bytes(out.begin(), out.end());
    }

    // Answers the bytes consumed.
    static uint32_t Read(const Bytes& bytes, ScriptObjectPtr object, ScriptClassPtr klass, bool swapped)
    {
        DynamicArray<uint8_t> in(LabelTempThread);
        EXPECT_TRUE(in.ResizeZeroFilled(uint32_t(bytes.size()), LabelTempThread));
        if (!bytes.empty())
            std::memcpy(in.Data(), bytes.data(), bytes.size());
        ByteArrayReadProvider provider(in);
        StreamReadTransfer reader(0, 0, Label51);
        reader.reader.Init(&provider, 0, in.Size());
        if (swapped)
            ScriptTransfer::ReadSwapped(reader, object, klass, nullptr);
        else
            ScriptTransfer::ReadNative(reader, object, klass, nullptr);
        return reader.reader.End();
    }

    static void BuildTree(FieldTree& tree, ScriptObjectPtr object, ScriptClassPtr klass)
    {
        FieldTreeBuilder builder(tree, 0, object, 0);
        builder.BeginField(CommonString::Root, ScriptClass::Name(klass), object, 0);
        ScriptTransfer::FieldTree(builder, object, klass, nullptr);
        builder.EndField();
    }

    template <class T>
    static T FieldValue(ScriptObjectPtr object, ScriptClassPtr klass, const char* name)
    {
        T value{};
        std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptField::Offset(ScriptClass::FieldByName(klass, name)),
                    sizeof(T));
        return value;
    }

    FieldTarget* target = nullptr;
    ScriptObjectPtr targetWrapper = nullptr;
    std::vector<ScriptGCHandle> handles;
};

// Every node of a tree, one line each, without offsets (a script field's offset is into the
// managed object, a native one's into the record).
void DumpNode(FieldTreeIterator node, int depth, std::string& out)
{
    const FieldTreeNode& record = node.Node();
    char flags[64];
    std::snprintf(flags, sizeof(flags), " size %d meta 0x%x v%u%s\n", record.byteSize, record.metaFlags,
                  unsigned(record.version), record.isArray != 0 ? " array" : "");
    out += std::string(size_t(depth) * 2, ' ') + (node.FieldName() != nullptr ? node.FieldName() : "?") + " : " +
           (node.TypeName() != nullptr ? node.TypeName() : "?") + flags;
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        DumpNode(child, depth + 1, out);
}

std::string Dump(FieldTree& tree)
{
    std::string out;
    if (!tree.Root().IsEnd())
        DumpNode(tree.Root(), 0, out);
    return out;
}

}  // namespace

// ===== Every field kind =====

TEST_F(MonoScriptFieldsTest, EveryFieldKindRoundTripsThroughTheStreamIntoAFreshInstance)
{
    ScriptClassPtr klass = UserClass("Everything");
    ScriptObjectPtr source = Filled(klass, true);
    const std::string described = Describe(source);
    ASSERT_NE(described.find("target=#"), std::string::npos) << described;

    ReportCapture reports;
    const Bytes bytes = Write(source, klass);
    ScriptObjectPtr copy = Fresh(klass);
    EXPECT_EQ(Read(bytes, copy, klass, false), bytes.size());
    EXPECT_EQ(Describe(copy), described);
    // The reference came back as the target's own wrapper, the nested class as an object of its own.
    EXPECT_EQ(FieldValue<ScriptObjectPtr>(copy, klass, "target"), targetWrapper);
    EXPECT_NE(FieldValue<ScriptObjectPtr>(copy, klass, "leaf"), nullptr);
    EXPECT_NE(FieldValue<ScriptObjectPtr>(copy, klass, "leaf"), FieldValue<ScriptObjectPtr>(source, klass, "leaf"));
    // The copy writes what it read.
    EXPECT_EQ(Write(copy, klass), bytes);
    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports().front().text;
}

TEST_F(MonoScriptFieldsTest, EveryFieldKindRoundTripsThroughJson)
{
    ScriptClassPtr klass = UserClass("Everything");
    ScriptObjectPtr source = Filled(klass, true);
    ReportCapture reports;
    std::string text;
    ScriptJson::ToJson(source, text, false, 0);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("\"mood\":70000"), std::string::npos) << text;
    EXPECT_NE(text.find("\"letter\":81"), std::string::npos) << text;

    std::string error;
    ScriptObjectPtr copy = Keep(ScriptJson::FromJsonNew(text.c_str(), klass, error, 0));
    ASSERT_NE(copy, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Describe(copy), Describe(source)) << text;
    EXPECT_EQ(FieldValue<ScriptObjectPtr>(copy, klass, "target"), targetWrapper);
    std::string again;
    ScriptJson::ToJson(copy, again, false, 0);
    EXPECT_EQ(again, text);
    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports().front().text;
}

namespace {

// Records every id it is shown and redirects one id to another.
struct Redirect : RemapFunctor {
    int32_t from = 0;
    int32_t to = 0;
    std::vector<int32_t> seen;

    int32_t Remap(int32_t instanceId, uint32_t) override
    {
        seen.push_back(instanceId);
        return instanceId == from ? to : instanceId;
    }
};

}  // namespace

// The references of the top class, of a nested class, of a class list's elements and of a
// reference array, visited in field order; only a pass that writes back changes them.
TEST_F(MonoScriptFieldsTest, ARemapPassVisitsEveryReferenceAndRedirectsOnlyWhenItWritesBack)
{
    ScriptClassPtr klass = UserClass("Everything");
    ScriptObjectPtr object = Filled(klass, true);
    const std::string described = Describe(object);
    auto* other = static_cast<FieldTarget*>(
        ProduceObject(&FieldTarget::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(other, nullptr);
    ScriptObjectPtr otherWrapper = Keep(ScriptObject::GetOrCreateWrapper(other));
    const int32_t id = target->GetInstanceId();

    Redirect redirect;
    redirect.from = id;
    redirect.to = other->GetInstanceId();
    {
        RemapTransfer observe(0, false);
        observe.SetFunctor(&redirect);
        ScriptTransfer::Remap(observe, object, klass, nullptr);
    }
    // target, leaf.owner, the two leaves' owners, then the three targets.
    EXPECT_EQ(redirect.seen, (std::vector<int32_t>{id, id, 0, id, id, 0, id}));
    EXPECT_EQ(Describe(object), described);

    redirect.seen.clear();
    {
        RemapTransfer rewrite(0, true);
        rewrite.SetFunctor(&redirect);
        ScriptTransfer::Remap(rewrite, object, klass, nullptr);
    }
    EXPECT_EQ(redirect.seen.size(), 7u);
    EXPECT_EQ(FieldValue<ScriptObjectPtr>(object, klass, "target"), otherWrapper);
    // Every reference now names the other object's wrapper and the nulls stay null: the
    // description changes only in the wrappers' marks.
    const std::string after = Describe(object);
    auto markOf = [](const std::string& text) {
        const size_t start = text.find("target=#") + 7;
        return text.substr(start, text.find(' ', start) - start);
    };
    std::string expected = described;
    const std::string from = markOf(described);
    const std::string to = markOf(after);
    ASSERT_NE(from, to);
    for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size()))
        expected.replace(at, from.size(), to);
    EXPECT_EQ(after, expected);
}

// A struct's field offsets are given as if the struct were boxed: one object header (16 bytes on
// Mono) too far per inline level.
TEST_F(MonoScriptFieldsTest, InlineStructFieldsLieOneObjectHeaderNearerPerLevel)
{
    ASSERT_EQ(GetScriptObjectLayout().objectHeaderSize, 16u);
    ScriptClassPtr klass = UserClass("Everything");
    ScriptObjectPtr object = Filled(klass, true);
    ScriptClassPtr pairClass = UserClass("Pair");
    ScriptClassPtr innerClass = UserClass("Inner");

    auto infoOf = [](ScriptClassPtr owner, const char* name) {
        FieldInfo info;
        info.field = ScriptClass::FieldByName(owner, name);
        EXPECT_NE(info.field, nullptr) << name;
        info.name = name;
        info.typeClass = ScriptType::Class(ScriptField::Type(info.field));
        info.code = ScriptType::Code(ScriptField::Type(info.field));
        info.offset = ScriptField::Offset(info.field);
        return info;
    };
    const FieldInfo pair = infoOf(klass, "pair");
    const FieldInfo inner = infoOf(pairClass, "inner");
    const FieldInfo last = infoOf(pairClass, "last");
    const FieldInfo ratio = infoOf(innerClass, "ratio");

    const ScriptFieldHost pairHost = ResolveNestedHost(ScriptFieldHost::ForObject(object, klass), pair);
    const ScriptFieldHost innerHost = ResolveNestedHost(pairHost, inner);
    char* const base = reinterpret_cast<char*>(object);
    EXPECT_EQ(pairHost.ValueAddress(last), base + pair.offset + last.offset - 16);
    EXPECT_EQ(innerHost.ValueAddress(ratio), base + pair.offset + inner.offset + ratio.offset - 32);
    // Fill's values are where the hosts point.
    EXPECT_EQ(*reinterpret_cast<uint8_t*>(pairHost.ValueAddress(last)), 250);
    float stored = 0;
    std::memcpy(&stored, innerHost.ValueAddress(ratio), sizeof(stored));
    EXPECT_EQ(stored, 2.5f);
}

// ===== The byte-swapped read =====

namespace {

// A stream fixture in either byte order, aligned as the stream write aligns.
struct Fixture {
    bool bigEndian = false;
    Bytes bytes;

    // At most 8 bytes.
    void Raw(uint64_t value, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            const size_t shift = bigEndian ? (size - 1 - i) * 8 : i * 8;
            bytes.push_back(uint8_t(value >> shift));
        }
    }
    void U8(uint8_t value) { bytes.push_back(value); }
    void U16(uint16_t value) { Raw(value, 2); }
    void U32(uint32_t value) { Raw(value, 4); }
    void F32(float value) { Raw(std::bit_cast<uint32_t>(value), 4); }
    void F64(double value) { Raw(std::bit_cast<uint64_t>(value), 8); }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Text(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        for (const char* c = text; *c != '\0'; ++c)
            U8(uint8_t(*c));
        Align();
    }
};

// Small's fields as Fill sets them, its references to the object of the instance id.
Bytes SmallFixture(bool bigEndian, int32_t instanceId)
{
    Fixture f{bigEndian, {}};
    f.U32(0x01020304);  // count
    f.U16(uint16_t(-2)); // level
    f.Align();
    f.U8(1);             // on
    f.Align();
    f.F32(1.5f);         // ratio
    f.F64(-0.25);        // weight
    f.Text("abc");       // name
    f.U32(3);            // shorts
    for (uint16_t value : {uint16_t(0x0102), uint16_t(0xFFFF), uint16_t(7)})
        f.U16(value);
    f.Align();
    f.U32(2);            // raw: bytes are never swapped
    f.U8(9);
    f.U8(8);
    f.Align();
    f.U16(0x0A0B);       // inner.level
    f.Align();
    f.F32(-3.0f);        // inner.ratio
    for (float value : {0.5f, -8.0f, 1e10f})
        f.F32(value);    // position
    for (uint8_t value : {1, 2, 3, 4})
        f.U8(value);     // tint: its bytes keep their order
    f.U32(0x00010203);   // mask
    f.U32(1);            // curve: one key, then the default wrap codes and third mode word
    for (float value : {1.0f, -1.0f, 0.25f, 4.0f})
        f.F32(value);
    for (uint32_t value : {2u, 2u, 4u})
        f.U32(value);
    f.U32(2);            // list
    f.U32(5);
    f.U32(uint32_t(-6));
    f.Text("t");         // leaf.title
    f.Raw(0x0102030405060708ull, 8); // leaf.stamp
    f.U32(uint32_t(instanceId)); // leaf.owner: the instance id, then 8 zero bytes
    f.Raw(0, 8);
    f.U32(2);            // words
    f.Text("hi");
    f.Text("");
    // gradient, the default one: two opaque white keys at 0 and 65535, colours in byte order
    for (int key = 0; key < 8; ++key)
        for (int channel = 0; channel < 4; ++channel)
            f.U8(key < 2 ? 0xFF : 0);
    for (int kind = 0; kind < 2; ++kind)
        for (int key = 0; key < 8; ++key)
            f.U16(key == 1 ? 0xFFFF : 0);
    f.U32(0);            // mode
    f.U8(2);             // colour and alpha key counts
    f.U8(2);
    f.Align();
    f.U32(2);            // pairs, each first, inner.level, inner.ratio, last
    for (const auto& [first, level, ratio, last] :
         {std::tuple<int32_t, int16_t, float, uint8_t>{1, 2, 3.0f, 4}, {-1, -2, -3.0f, 255}}) {
        f.U32(uint32_t(first));
        f.U16(uint16_t(level));
        f.Align();
        f.F32(ratio);
        f.U8(last);
        f.Align();
    }
    f.U32(1);            // leaves: one without an owner
    f.Text("u");
    f.Raw(~0ull, 8);
    f.U32(0);
    f.Raw(0, 8);
    return f.bytes;
}

}  // namespace

TEST_F(MonoScriptFieldsTest, ABigEndianFixtureReadsThroughTheSwappedPathToTheSameValues)
{
    ScriptClassPtr klass = UserClass("Small");
    ScriptObjectPtr expected = Filled(klass, true);
    const int32_t id = target->GetInstanceId();
    // The little-endian form is what the write makes, so the fixture's layout is the stream's.
    ASSERT_EQ(Write(expected, klass), SmallFixture(false, id));

    ReportCapture reports;
    const Bytes bigEndian = SmallFixture(true, id);
    ScriptObjectPtr swapped = Fresh(klass);
    EXPECT_EQ(Read(bigEndian, swapped, klass, true), bigEndian.size());
    EXPECT_EQ(Describe(swapped), Describe(expected));
    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports().front().text;
}

// ===== The read by name =====

TEST_F(MonoScriptFieldsTest, AByNameReadFindsARenamedFieldLeavesAMissingOneAloneAndWidensIntegers)
{
    ScriptClassPtr storedClass = UserClass("StoredShape");
    ScriptClassPtr readClass = UserClass("ReadShape");
    // The older form, with values of its own.
    ScriptObjectPtr old = Filled(storedClass, false);

    StoredForm stored;
    {
        FieldTreeBuilder builder(stored.tree, 0, old, 0);
        builder.BeginField(CommonString::Root, "StoredShape", old, 0);
        ScriptTransfer::FieldTree(builder, old, storedClass, nullptr);
        builder.EndField();
    }
    const Bytes bytes = Write(old, storedClass);
    ASSERT_TRUE(stored.bytes.ResizeZeroFilled(uint32_t(bytes.size()), LabelTempThread));
    std::memcpy(stored.bytes.Data(), bytes.data(), bytes.size());
    stored.EndObject();

    TransferRename::RegisterRenamedField("ReadShape", "oldSpeed", "speed");
    ScriptObjectPtr into = Constructed(readClass);
    ReportCapture reports;
    {
        BoundByName byName(stored);
        byName.transfer.FindField(CommonString::Root, "ReadShape", nullptr, true);
        ScriptTransfer::ReadByName(byName.transfer, into, readClass, nullptr);
        byName.transfer.EndField();
        EXPECT_EQ(byName.transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(byName.transfer.OpenArrayCount(), 0u);
    }
    EXPECT_EQ(Describe(into),
              "count=12 speed=2.5 extra=7 label='kept' pair={5 {-6 0.5} 9} numbers=[7,8] widened=-300 "
              "values=[-1,2,32767] position=(1 2 3) curve={[0:1/0.5/-0.5,2:3/0/0] PingPong Clamp}");
    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports().front().text;
}

// ===== A script class beside a native class of the same fields =====

namespace {

struct NativeInner {
    static constexpr const char* TypeName = "Inner";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 8;

    int16_t level = 0;
    float ratio = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int16("level", level);
        visitor.Align();
        visitor.Float("ratio", ratio);
    }
};

// The fields of Mirror as a native class lists them: a bool is an unsigned byte of meta flag
// 0x100, a char an unsigned 16-bit value of 0x2000000, int[] and List<int> dynamic arrays of
// 32-bit integers, string[] a text vector, the engine's value types and native-backed classes
// their native records.
struct NativeMirror {
    int32_t count = 0;
    uint8_t flag = 0;
    uint16_t letter = 0;
    int16_t half = 0;
    float ratio = 0;
    std::string label;
    NativeInner inner;
    ObjectRef target;
    DynamicArray<int32_t> ints{LabelTempThread};
    DynamicArray<int32_t> list{LabelTempThread};
    std::vector<std::string> words;
    Vector3f position;
    LayerMask mask;
    std::vector<Vector3f> points;
    AnimationCurve curve;
    Gradient gradient;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("count", count);
        visitor.UInt8("flag", flag, ScriptFieldMetaFlags::Boolean);
        visitor.Align();
        visitor.UInt16("letter", letter, ScriptFieldMetaFlags::Char);
        visitor.Align();
        visitor.Int16("half", half);
        visitor.Align();
        visitor.Float("ratio", ratio);
        visitor.String("label", label);
        visitor.Record("inner", inner);
        visitor.Ref("target", "ObjectRef<$Component>", target);
        visitor.Int32Array("ints", ints);
        visitor.Int32Array("list", list);
        visitor.StringArray("words", words, "words");
        visitor.Record("position", position);
        visitor.Record("mask", mask);
        visitor.RecordArray("points", points, "points");
        visitor.Record("curve", curve);
        visitor.Record("gradient", gradient);
    }
};

}  // namespace

TEST_F(MonoScriptFieldsTest, AScriptClassHasTheFieldTreeAndBytesOfANativeClassWithTheSameFields)
{
    ScriptClassPtr klass = UserClass("Mirror");
    ScriptObjectPtr object = Filled(klass, true);
    ASSERT_EQ(FieldValue<ScriptObjectPtr>(object, klass, "target"), targetWrapper);

    NativeMirror native;
    native.count = -5;
    native.flag = 1;
    native.letter = 65;
    native.half = 300;
    native.ratio = 0.75f;
    native.label = "mirror";
    native.inner = {2, -1.25f};
    native.target.instanceId = target->GetInstanceId();
    for (int32_t value : {1, 2, 3})
        native.ints.PushBack(value);
    for (int32_t value : {10, 20, 30, 40})
        native.list.PushBack(value);
    native.words = {"x", "", "yz"};
    native.position = Vector3f(1, 2, 3);
    native.mask = LayerMask(0x80000001u);
    native.points = {Vector3f(4, 5, 6)};
    // The same keys as the script's records hold.
    native.curve = *static_cast<const AnimationCurve*>(
        ScriptNativeBacked::RecordOf(FieldValue<ScriptObjectPtr>(object, klass, "curve")));
    native.gradient = *static_cast<const Gradient*>(
        ScriptNativeBacked::RecordOf(FieldValue<ScriptObjectPtr>(object, klass, "gradient")));
    ASSERT_EQ(native.curve.keys.Size(), 2u);

    FieldTree scriptTree(Label75);
    BuildTree(scriptTree, object, klass);
    FieldTree nativeTree(Label75);
    {
        FieldTreeBuilder builder(nativeTree, 0, &native, sizeof(native));
        builder.BeginField(CommonString::Root, "Mirror", &native, 0);
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, native, builder);
        builder.EndField();
    }
    EXPECT_EQ(Dump(scriptTree), Dump(nativeTree));

    DynamicArray<uint8_t> nativeBytes(LabelTempThread);
    {
        ByteArrayWriteProvider provider(nativeBytes);
        StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                   StreamWriteTransfer::EngineSecondWriterWord);
        writer.writer.Init(&provider);
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, native, writer);
        ASSERT_TRUE(writer.writer.Complete());
    }
    EXPECT_EQ(Write(object, klass), Bytes(nativeBytes.begin(), nativeBytes.end()));
}
