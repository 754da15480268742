/*
 * Draws many instances of a mesh in few device draws by passing their per-instance values as
 * arrays in property sheets. Build must run first: it reads the shader stages and leaves the array
 * limit and a property list sorted by id, which the checks and draws here rely on. Render nodes go
 * through DrawNodes, which cuts them into groups and runs, fills an instance sheet from the groups
 * and draws the runs from it. Ready-made matrices go through BuildInstancedSheet into a sheet that
 * DrawWithSheet draws in chunks. In both paths, values an instance lacks come from baseSheet, then
 * from a fixed default. A cached flag, refreshed by a startup callback, tells whether the device
 * supports instancing.
 */
#include "render/instancing_batch.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shader_program_parameters.h"

namespace {

// Fade values are written in 16 steps: step k of a positive fade f is min(trunc(f x 16), 15).
constexpr float FadeScale = 16.0f;
// The top step is 15, so a fade of 1.0 is written as 15/16 = 0.9375, not as 1.0.
constexpr int32_t FadeStepLimit = 15;
constexpr float FadeStep = 1.0f / 16.0f;
// Added to the instance offset so that a program truncating it to an integer gets the slot.
constexpr float InstanceOffsetBias = 0.5f;

constexpr float DefaultVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float IdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Bytes of one value, indexed by instanced property kind. These are the sizes summed into
// bytesPerInstance; a quarter of them is the float count used to step through arrays. A sheet kind
// must have 1 added before it indexes this table.
constexpr uint32_t KindBytes[4] = {0, 4, 16, 64};

// The sheet kind of an instanced property kind, and back.
int32_t SheetKindOf(int32_t kind) { return kind - 1; }
uint32_t FloatsOf(int32_t kind) { return KindBytes[kind] / 4; }

// Sorts by id and keeps the first entry of each id. The sort has to be stable: Build appends
// entries in order of precedence, and the earliest one must win. Compaction is in place, which
// works because kept never passes i.
void SortById(DynamicArray<InstancedProperty>& list)
{
    std::stable_sort(list.Data(), list.Data() + list.Size(),
                     [](const InstancedProperty& a, const InstancedProperty& b) { return a.id < b.id; });
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.Size(); ++i) {
        if (kept != 0 && list[kept - 1].id == list[i].id)
            continue;  // a later duplicate
        list[kept++] = list[i];
    }
    list.Resize(kept);
}

// Binary search, so the list must already be in the order SortById leaves. Returns null for an id
// that is not listed.
const InstancedProperty* FindListed(const DynamicArray<InstancedProperty>& list, ShaderPropertyId id)
{
    const InstancedProperty* end = list.Data() + list.Size();
    const InstancedProperty* found = std::lower_bound(
        list.Data(), end, id, [](const InstancedProperty& p, ShaderPropertyId value) { return p.id < value; });
    return found != end && found->id == id ? found : nullptr;
}

// One value of a sheet's single entry, or null.
const float* SingleValue(const PropertySheet* sheet, int32_t sheetKind, ShaderPropertyId id)
{
    if (sheet == nullptr)
        return nullptr;
    const int32_t position = sheet->Find(sheetKind, id);
    if (position < 0)
        return nullptr;
    // The descriptor's offset bits are a byte offset into the sheet's value storage. The result
    // points into that storage and is not a copy.
    return reinterpret_cast<const float*>(sheet->Values() + (sheet->DescriptorAt(position) & PropertySheet::OffsetMask));
}

// The last fallback when neither the node's sheet nor the base sheet has a value: identity for a
// matrix, zeros for a vector or a float.
const float* DefaultOf(int32_t kind)
{
    static constexpr float Zero[1] = {0.0f};
    return kind == InstancedPropertyKind::Matrix ? IdentityMatrix
           : kind == InstancedPropertyKind::Vector ? DefaultVector
                                                   : Zero;
}

// The array of a sheet entry copied out, so its slots can be rewritten and set back.
bool CopyArray(const PropertySheet& sheet, int32_t sheetKind, ShaderPropertyId id, DynamicArray<float>& out,
               uint32_t& count)
{
    const void* values = sheet.GetArrayValues(sheetKind, id, &count);
    if (values == nullptr || count == 0)
        return false;
    // Sheet kinds lie one below the instanced kinds that index KindBytes, hence the + 1. A matrix
    // array of 10 elements gives 16 floats each, 160 in all.
    const uint32_t floats = KindBytes[sheetKind + 1] / 4;
    if (!out.Resize(count * floats))
        return false;
    std::memcpy(out.Data(), values, size_t(count) * floats * 4);
    return true;
}

bool Inverse(const Matrix4x4f& matrix, float (&out)[16])
{
    Matrix4x4f inverse;
    const bool ok = Matrix4x4f::InvertFull(matrix, inverse);
    std::memcpy(out, inverse.data, sizeof(out));
    return ok;
}

// Stays 0, meaning unsupported, until UpdateInstancingSupport has run.
uint8_t instancingSupported = 0;

}  // namespace

// ---- Fixed ids ---------------------------------------------------------------------------

namespace {

// The values index Names in FixedId, so both must keep the same order; FixedIdCount stays last
// because it sizes that array.
enum FixedInstancingId { WorldMatrices, InverseWorldMatrices, Fade, Offset, FixedIdCount };

// Looked up on each call: the name table is emptied when the engine shuts down, and an id
// kept from before would name nothing after the next start-up.
ShaderPropertyId FixedId(FixedInstancingId which)
{
    static constexpr const char* Names[FixedIdCount] = {"instanceWorldMatrices", "instanceInverseWorldMatrices",
                                                        "instanceFade", "instanceOffset"};
    return ShaderPropertyNameToID(Names[which]);
}

}  // namespace

ShaderPropertyId InstanceWorldMatricesId() { return FixedId(WorldMatrices); }
ShaderPropertyId InstanceInverseWorldMatricesId() { return FixedId(InverseWorldMatrices); }
ShaderPropertyId InstanceFadeId() { return FixedId(Fade); }
ShaderPropertyId InstanceOffsetId() { return FixedId(Offset); }

// A fade of zero or below is not stepped; only its sign bit is flipped, so -0.25 becomes 0.25 and
// 0.0 becomes -0.0. A positive fade is cut down to a step: 0.5 gives step 8 and 0.5, 0.05 gives
// 0.8, step 0 and 0.0.
float InstanceFadeSlotValue(float fade)
{
    if (fade <= 0.0f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &fade, 4);
        bits ^= 0x80000000u;
        std::memcpy(&fade, &bits, 4);
        return fade;
    }
    const float scaled = fade * FadeScale;
    // The limit is tested while the value is still a float, so a very large fade is not converted
    // to an integer it would not fit.
    const int32_t step = scaled >= float(FadeStepLimit) ? FadeStepLimit : int32_t(scaled);
    return float(step) * FadeStep;
}

float InstanceOffsetValue(uint32_t slot) { return float(slot) + InstanceOffsetBias; }

// ---- Building ----------------------------------------------------------------------------

InstancingBatch::InstancingBatch() : properties(LabelTempThread) {}

void InstancingBatch::Reset()
{
    maxInstances = 0;
    needsWorldMatrices = needsInverseWorldMatrices = needsFadeValue = 0;
    perInstancePropertyCount = 0;
    bytesPerInstance = 0;
    properties.Resize(0);
}

// Works in two passes over the stages. The first collects the array members of instancing buffers
// and derives the limit and sizes; the second adds the parameters of the globals and the other
// buffers as Plain. The counts are taken between the passes, so plain parameters do not enter
// them.
void InstancingBatch::Build(const ShaderProgramParameters* const (&stages)[ShaderStageCount])
{
    Reset();
    for (const ShaderProgramParameters* stage : stages) {
        if (stage == nullptr)
            continue;
        for (uint32_t b = 0; b < stage->ConstantBufferCount(); ++b) {
            const ShaderConstantBuffer& buffer = stage->GetConstantBuffer(b);
            if (!buffer.instancing)
                continue;
            for (uint32_t v = 0; v < buffer.list.values.Size(); ++v) {
                const ShaderValueParameter& p = buffer.list.values[v];
                if (p.arraySize <= 0)
                    continue;
                const uint32_t size = uint32_t(p.arraySize);
                // The smallest array bounds a draw, since each array needs a slot for each
                // instance: sizes 500 and 250 give 250. Zero here means that no array has been
                // seen yet.
                maxInstances = maxInstances == 0 ? size : std::min(maxInstances, size);
                const bool matrix = (p.flags & ShaderValueFlagMatrix) != 0;
                // The three built-in arrays are recorded as flags and kept out of the list,
                // because their values come from the node or the matrices and not from property
                // sheets. The matrix flag must fit too; otherwise the id is listed like an
                // ordinary property.
                if (matrix && p.propertyId == InstanceWorldMatricesId())
                    needsWorldMatrices = 1;
                else if (matrix && p.propertyId == InstanceInverseWorldMatricesId())
                    needsInverseWorldMatrices = 1;
                else if (!matrix && p.propertyId == InstanceFadeId())
                    needsFadeValue = 1;
                else
                    properties.PushBack({p.propertyId, matrix                                ? InstancedPropertyKind::Matrix
                                                       : (p.rows == 1 && p.columns == 1) ? InstancedPropertyKind::Float
                                                                                           : InstancedPropertyKind::Vector});
            }
        }
    }
    // Instance sheets hold arrays of at most this many elements.
    maxInstances = std::min(maxInstances, PropertySheet::MaxArrayCount);
    if (maxInstances != 0) {
        // Duplicates must go before counting, or a property used by two stages would be counted
        // twice. For example, one vector with world matrices and fade gives 3 properties and 16 +
        // 64 + 4 = 84 bytes per instance.
        SortById(properties);
        perInstancePropertyCount = properties.Size();
        for (uint32_t i = 0; i < properties.Size(); ++i)
            bytesPerInstance += KindBytes[properties[i].kind];
        if (needsWorldMatrices) {
            perInstancePropertyCount += 1;
            bytesPerInstance += 64;
        }
        if (needsInverseWorldMatrices) {
            perInstancePropertyCount += 1;
            bytesPerInstance += 64;
        }
        if (needsFadeValue) {
            perInstancePropertyCount += 1;
            bytesPerInstance += 4;
        }
    }
    // Plain parameters join the list after the per-instance ones, so the stable sort keeps an
    // id's per-instance entry and drops its plain duplicate.
    auto appendPlain = [&](const ShaderValueList& list) {
        for (uint32_t v = 0; v < list.values.Size(); ++v)
            properties.PushBack({list.values[v].propertyId, InstancedPropertyKind::Plain});
    };
    for (const ShaderProgramParameters* stage : stages) {
        if (stage == nullptr)
            continue;
        appendPlain(stage->GetGlobals());
        for (uint32_t b = 0; b < stage->ConstantBufferCount(); ++b)
            if (!stage->GetConstantBuffer(b).instancing)
                appendPlain(stage->GetConstantBuffer(b).list);
    }
    // Restores the order and uniqueness FindListed needs, now over per-instance and plain entries
    // together.
    SortById(properties);
}

// Tells whether the values of a per-draw sheet can be moved into instance arrays. One texture or
// buffer entry, one array value or one kind mismatch is enough to refuse it.
bool InstancingBatch::IsSheetCompatible(const PropertySheet& sheet) const
{
    if (sheet.KindBegin(PropertyKind::Texture) != sheet.KindEnd(PropertyKind::Buffer))
        return false;
    for (int32_t kind = PropertyKind::Float; kind <= PropertyKind::Matrix; ++kind) {
        for (int32_t position = sheet.KindBegin(kind); position < sheet.KindEnd(kind); ++position) {
            if (((sheet.DescriptorAt(position) >> PropertySheet::CountShift) & PropertySheet::CountMask) != 0)
                return false;  // array values
            // An id the program does not list is no obstacle. A listed Plain parameter is refused,
            // because its kind equals no sheet kind plus one: it has a single value per draw and
            // cannot differ between instances.
            const InstancedProperty* listed = FindListed(properties, sheet.IdAt(position));
            if (listed != nullptr && listed->kind != kind + 1)
                return false;
        }
    }
    return true;
}

// ---- Groups and runs ---------------------------------------------------------------------

void InstancingBatch::SplitIntoGroups(const RenderNode* nodes, const RenderNodeRunItem* items, uint32_t itemCount,
                                      DynamicArray<InstanceGroup>& groups, DynamicArray<InstanceRun>& runs) const
{
    // Cuts the same item sequence in two independent ways: groups share lighting key and sheet
    // layout, runs share mesh and submesh. Both are also cut where an instance sheet is full. With
    // a limit of 4 and meshes A A B B B B, the runs start at items 0, 2 and 4 with slots 0, 2 and
    // 0.
    groups.Resize(0);
    runs.Resize(0);
    if (maxInstances == 0 || itemCount == 0)
        return;
    auto layoutOf = [](const RenderNode& node) {
        return node.perDrawSheet != nullptr ? node.perDrawSheet->GetLayoutHash() : 0u;
    };
    InstanceGroup group;
    InstanceRun run;
    // The first run has no predecessor whose draw buffers it could reuse, so DrawNodes must fetch
    // them.
    run.meshChanged = 1;
    uint32_t counted = 0;
    for (uint32_t i = 0; i < itemCount; ++i) {
        const RenderNode& node = nodes[items[i].nodeIndex];
        if (i != 0) {
            // Tested before item i is counted, so counted is then the slot of item i in its sheet,
            // and 0 right after a full one.
            const bool full = counted == maxInstances;
            if (full)
                counted = 0;
            const RenderNode& groupFirst = nodes[items[group.firstItem].nodeIndex];
            if (full || node.lightingKey != groupFirst.lightingKey || layoutOf(node) != layoutOf(groupFirst)) {
                groups.PushBack(group);
                group = InstanceGroup{i, 0, counted};
            }
            const RenderNode& runFirst = nodes[items[run.firstItem].nodeIndex];
            // A run cut only because the sheet was full keeps the flag at 0, as its mesh is the
            // same: the third run of A A B B B B reuses the buffers fetched for the second.
            const bool meshChanged = node.meshKey != runFirst.meshKey || items[i].submesh != items[run.firstItem].submesh;
            if (full || meshChanged) {
                runs.PushBack(run);
                run = InstanceRun{i, 0, counted, uint8_t(meshChanged ? 1 : 0)};
            }
        }
        ++counted;
        ++group.itemCount;
        ++run.itemCount;
    }
    // The loop pushes a group or run only when the next one starts, so the last of each is still
    // open here. Neither is empty, because itemCount is not 0.
    groups.PushBack(group);
    runs.PushBack(run);
}

// ---- Instance sheets ---------------------------------------------------------------------

void InstancingBatch::NewInstanceSheet(PropertySheet& sheet, uint32_t n) const
{
    // Creates the arrays with n elements each. This must come before FillInstanceSheet, which
    // rewrites existing arrays and skips those it does not find.
    for (uint32_t i = 0; i < properties.Size(); ++i)
        if (properties[i].kind != InstancedPropertyKind::Plain)
            sheet.SetArray(SheetKindOf(properties[i].kind), properties[i].id, nullptr, n);
    if (needsFadeValue)
        sheet.SetArray(PropertyKind::Float, InstanceFadeId(), nullptr, n);
    if (needsWorldMatrices)
        sheet.SetArray(PropertyKind::Matrix, InstanceWorldMatricesId(), nullptr, n);
    if (needsInverseWorldMatrices)
        sheet.SetArray(PropertyKind::Matrix, InstanceInverseWorldMatricesId(), nullptr, n);
}

void InstancingBatch::FillInstanceSheet(PropertySheet& sheet, const RenderNode* nodes, const RenderNodeRunItem* items,
                                        const InstanceGroup& group, uint32_t slot) const
{
    DynamicArray<float> values(LabelTempThread);
    uint32_t count = 0;
    // Writes one array: value(item) gives each item's floats, written from slot on.
    auto fill = [&](int32_t sheetKind, ShaderPropertyId id, auto&& value) {
        // The whole array is copied out, only this group's slots are rewritten, and the array is
        // set back. Slots filled by earlier groups therefore survive; a group at slot 2 with 2
        // items touches elements 2 and 3 only.
        if (!CopyArray(sheet, sheetKind, id, values, count))
            return;
        const uint32_t floats = KindBytes[sheetKind + 1] / 4;
        for (uint32_t k = 0; k < group.itemCount && slot + k < count; ++k)
            value(nodes[items[group.firstItem + k].nodeIndex], values.Data() + size_t(slot + k) * floats);
        sheet.SetArray(sheetKind, id, values.Data(), count);
    };
    for (int32_t kind = InstancedPropertyKind::Float; kind <= InstancedPropertyKind::Matrix; ++kind) {
        if (kind == InstancedPropertyKind::Float && needsFadeValue)
            fill(PropertyKind::Float, InstanceFadeId(),
                 [](const RenderNode& node, float* out) { *out = InstanceFadeSlotValue(node.fadeValue); });
        for (uint32_t i = 0; i < properties.Size(); ++i) {
            if (properties[i].kind != kind)
                continue;
            const ShaderPropertyId id = properties[i].id;
            // The base value does not depend on the node, so it is looked up once per property;
            // each node's own sheet then overrides it for that node's slot.
            const float* base = SingleValue(baseSheet, SheetKindOf(kind), id);
            if (base == nullptr)
                base = DefaultOf(kind);
            fill(SheetKindOf(kind), id, [&](const RenderNode& node, float* out) {
                const float* own = SingleValue(node.perDrawSheet, SheetKindOf(kind), id);
                std::memcpy(out, own != nullptr ? own : base, FloatsOf(kind) * 4);
            });
        }
    }
    if (needsWorldMatrices)
        fill(PropertyKind::Matrix, InstanceWorldMatricesId(),
             [](const RenderNode& node, float* out) { std::memcpy(out, node.worldMatrix.data, 64); });
    if (needsInverseWorldMatrices)
        fill(PropertyKind::Matrix, InstanceInverseWorldMatricesId(), [](const RenderNode& node, float* out) {
            float inverse[16];
            Inverse(node.worldMatrix, inverse);
            std::memcpy(out, inverse, 64);
        });
}

void InstancingBatch::WriteBaseValues(PropertySheet& out, ShaderPropertyId id, int32_t kind, uint32_t count) const
{
    DynamicArray<float> values(LabelTempThread);
    const uint32_t floats = FloatsOf(kind);
    // When memory runs out the property is left out of the sheet instead of being set with
    // incomplete values.
    if (!values.Resize(size_t(count) * floats))
        return;
    const float* base = SingleValue(baseSheet, SheetKindOf(kind), id);
    if (base == nullptr)
        base = DefaultOf(kind);
    for (uint32_t k = 0; k < count; ++k)
        std::memcpy(values.Data() + size_t(k) * floats, base, floats * 4);
    out.SetArray(SheetKindOf(kind), id, values.Data(), count);
}

// ---- Drawing node runs -------------------------------------------------------------------

void InstancingBatch::DrawNodes(GraphicsDevice& device, const RenderNode* nodes, const RenderNodeRunItem* items,
                                uint32_t itemCount, const InstancedPassState& pass) const
{
    if (maxInstances == 0 || itemCount == 0)
        return;
    // Set once from the first item, so it holds for all items drawn by this call.
    device.SetInvertProjection((nodes[items[0].nodeIndex].transformType & 4) != 0);
    DynamicArray<InstanceGroup> groups(LabelTempThread);
    DynamicArray<InstanceRun> runs(LabelTempThread);
    SplitIntoGroups(nodes, items, itemCount, groups, runs);
    PropertySheet offsetSheet;

    // Advances across instance sheets and is not reset for each one, so a new sheet continues with
    // the first group not yet written.
    uint32_t nextGroup = 0;
    bool available = false;
    InstancedDrawBuffers buffers;
    const DeviceDrawRange* range = nullptr;
    for (uint32_t r = 0; r < runs.Size(); ++r) {
        const InstanceRun& run = runs[r];
        // A run has slot 0 only when it is the first or follows a full sheet, so this is where a
        // new sheet is due. With a limit of 4 and 6 items, the first sheet gets 4 elements and the
        // second 2.
        if (run.slot == 0) {
            // Groups never cross an instance sheet's end, so whole groups fill it.
            const uint32_t n = std::min(maxInstances, itemCount - run.firstItem);
            PropertySheet sheet;
            NewInstanceSheet(sheet, n);
            for (uint32_t filled = 0; filled < n && nextGroup < groups.Size(); ++nextGroup) {
                FillInstanceSheet(sheet, nodes, items, groups[nextGroup], groups[nextGroup].slot);
                filled += groups[nextGroup].itemCount;
            }
            device.ApplyPropertySheet(&sheet);
        }
        // While the mesh stays the same, the buffers, the range and the availability found for an
        // earlier run remain in use, which is why they are declared outside the loop.
        if (run.meshChanged) {
            const RenderNodeRunItem& first = items[run.firstItem];
            available = pass.getDrawBuffers != nullptr &&
                        pass.getDrawBuffers(nodes[first.nodeIndex], first.submesh, pass.channelMask, buffers, range);
        }
        // Only the draw is skipped. The sheet above has been applied already, because later runs
        // may take their slots from it.
        if (!available)
            continue;
        // Runs sharing a sheet differ only in where they start reading: a run at slot 2 gets
        // offset 2.5 and draws its itemCount instances from there.
        offsetSheet.SetFloat(InstanceOffsetId(), InstanceOffsetValue(run.slot));
        device.ApplyPropertySheet(&offsetSheet);
        device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, range, 1, buffers.declaration,
                           int32_t(run.itemCount));
    }
}

// ---- Drawing with a sheet ----------------------------------------------------------------

void InstancingBatch::DrawWithSheet(GraphicsDevice& device, const PropertySheet& sheet,
                                    const InstancedDrawBuffers& buffers, const DeviceDrawRange* range) const
{
    // With no instances per draw the chunk loop below could not advance.
    if (maxInstances == 0)
        return;
    uint32_t n = 0;
    // The length of the world matrix array is the instance count; a sheet without that array draws
    // nothing.
    const auto* matrices =
        static_cast<const float*>(sheet.GetArrayValues(PropertyKind::Matrix, InstanceWorldMatricesId(), &n));
    if (matrices == nullptr || n == 0)
        return;
    const uint32_t m = maxInstances;

    PropertySheet offsetSheet;
    // Each chunk's arrays begin with the chunk's own first instance, so the offset is 0 for all
    // draws and is applied once before the loop.
    offsetSheet.SetFloat(InstanceOffsetId(), 0.0f);
    device.ApplyPropertySheet(&offsetSheet);

    // The per-instance properties the sheet holds (as arrays) and those it lacks.
    struct Held {
        ShaderPropertyId id;
        // An instanced property kind; it goes through SheetKindOf before it is used with a sheet.
        int32_t kind;
        // Points into the caller's sheet, so that sheet must stay unchanged until the draws are
        // done.
        const float* values;
        // May be smaller than the number of instances; the chunk loop fills the rest with base
        // values.
        uint32_t count;
    };
    DynamicArray<Held> held(LabelTempThread);
    PropertySheet constants;
    bool lacking = false;
    for (uint32_t i = 0; i < properties.Size(); ++i) {
        const InstancedProperty& p = properties[i];
        if (p.kind == InstancedPropertyKind::Plain)
            continue;
        uint32_t count = 0;
        const auto* values = static_cast<const float*>(sheet.GetArrayValues(SheetKindOf(p.kind), p.id, &count));
        if (values != nullptr && count != 0) {
            held.PushBack({p.id, p.kind, values, count});
        } else {
            // No chunk is larger than min(n, m), so one array of that length, applied once, serves
            // them all.
            WriteBaseValues(constants, p.id, p.kind, std::min(n, m));
            lacking = true;
        }
    }
    if (lacking)
        device.ApplyPropertySheet(&constants);

    // With 600 instances and a limit of 250, a takes 0, 250 and 500, and d takes 250, 250 and 100.
    for (uint32_t a = 0; a < n; a += m) {
        const uint32_t d = std::min(m, n - a);
        // Only the first chunk can use the caller's sheet as it is, since its arrays start at
        // instance 0. A later chunk needs its values moved to slot 0, and an array shorter than
        // the chunk needs padding, so both get copied arrays.
        bool direct = a == 0;
        for (uint32_t h = 0; direct && h < held.Size(); ++h)
            direct = held[h].count >= d;
        PropertySheet chunk;
        if (direct) {
            device.ApplyPropertySheet(&sheet);
        } else {
            DynamicArray<float> values(LabelTempThread);
            for (uint32_t h = 0; h < held.Size(); ++h) {
                const Held& e = held[h];
                const uint32_t floats = FloatsOf(e.kind);
                const float* base = SingleValue(baseSheet, SheetKindOf(e.kind), e.id);
                if (base == nullptr)
                    base = DefaultOf(e.kind);
                if (!values.Resize(size_t(d) * floats))
                    return;
                // Instance a + k reads its own element while the array lasts, then the base value.
                // With 260 values and a chunk starting at 250, slots 0 to 9 are copied and the
                // others padded.
                for (uint32_t k = 0; k < d; ++k)
                    std::memcpy(values.Data() + size_t(k) * floats,
                                a + k < e.count ? e.values + size_t(a + k) * floats : base, floats * 4);
                chunk.SetArray(SheetKindOf(e.kind), e.id, values.Data(), d);
            }
            if (needsWorldMatrices)
                chunk.SetArray(PropertyKind::Matrix, InstanceWorldMatricesId(), matrices + size_t(a) * 16, d);
        }
        // Computed from the world matrices for direct chunks as well, so a caller only has to
        // supply the world matrices.
        if (needsInverseWorldMatrices) {
            DynamicArray<float> inverses(LabelTempThread);
            if (!inverses.Resize(size_t(d) * 16))
                return;
            for (uint32_t k = 0; k < d; ++k) {
                Matrix4x4f world;
                std::memcpy(world.data, matrices + size_t(a + k) * 16, 64);
                float inverse[16];
                Inverse(world, inverse);
                std::memcpy(inverses.Data() + size_t(k) * 16, inverse, 64);
            }
            chunk.SetArray(PropertyKind::Matrix, InstanceInverseWorldMatricesId(), inverses.Data(), d);
        }
        // Applied after the caller's sheet, so a direct chunk gets its inverses on top. A direct
        // chunk without inverses has left this sheet empty and has nothing to apply.
        if (!direct || needsInverseWorldMatrices)
            device.ApplyPropertySheet(&chunk);
        device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, range, 1, buffers.declaration,
                           int32_t(d));
    }
}

// Copies the float, vector and matrix entries, single values and arrays alike; texture and buffer
// entries are not carried over. Arrays keep their own length, which need not match the instance
// count.
void CopyInstancedSheetExtras(PropertySheet& sheet, const PropertySheet* extra)
{
    if (extra == nullptr)
        return;
    for (int32_t kind = PropertyKind::Float; kind <= PropertyKind::Matrix; ++kind) {
        for (int32_t position = extra->KindBegin(kind); position < extra->KindEnd(kind); ++position) {
            // One descriptor packs the byte offset of the value and its array count; a count of 0
            // marks a single value.
            const uint32_t descriptor = extra->DescriptorAt(position);
            const auto* value = reinterpret_cast<const float*>(extra->Values() + (descriptor & PropertySheet::OffsetMask));
            const uint32_t arrayCount = (descriptor >> PropertySheet::CountShift) & PropertySheet::CountMask;
            const ShaderPropertyId id = extra->IdAt(position);
            if (arrayCount != 0)
                sheet.SetArray(kind, id, value, arrayCount);
            else if (kind == PropertyKind::Float)
                sheet.SetFloat(id, *value);
            else if (kind == PropertyKind::Vector)
                sheet.SetVector(id, *reinterpret_cast<const float(*)[4]>(value));
            else
                sheet.SetMatrix(id, *reinterpret_cast<const float(*)[16]>(value));
        }
    }
}

// Leaves the sheet untouched when the count or the matrices are refused. Otherwise the result is
// that of setting the world matrix array.
bool BuildInstancedSheet(PropertySheet& sheet, const float (*matrices)[16], uint32_t count, const PropertySheet* extra)
{
    if (count == 0 || count > PropertySheet::MaxArrayCount || matrices == nullptr) {
        ReportAt("BuildInstancedSheet: the instance count must lie in 1..1023", ReportMode::Error);
        return false;
    }
    // The extras go in first, so a world matrix array among them is replaced by the matrices given
    // here.
    CopyInstancedSheetExtras(sheet, extra);
    return sheet.SetArray(PropertyKind::Matrix, InstanceWorldMatricesId(), matrices[0], count);
}

// ---- Support flag ------------------------------------------------------------------------

bool IsInstancingSupported() { return instancingSupported != 0; }

// Stores the capability as 0 or 1. It has to run again whenever the capabilities are determined,
// which the registered callback takes care of.
void UpdateInstancingSupport() { instancingSupported = GetGraphicsCaps().supportsInstancing != 0 ? 1 : 0; }

void RegisterInstancingSupportListener()
{
    GlobalCallbacks::Get().Register<GlobalList::GraphicsCapsReady>(&UpdateInstancingSupport);
}

// Must name the same list and function as the registration, as these identify the entry to remove.
void UnregisterInstancingSupportListener()
{
    GlobalCallbacks::Get().Unregister<GlobalList::GraphicsCapsReady>(&UpdateInstancingSupport);
}
