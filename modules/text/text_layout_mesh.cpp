// The cached text path's mesh, built from a finished layout.

#include <algorithm>

#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "modules/text/text_layout.h"
#include "objects/native_object.h"

namespace {

// What a text mesh holds: positions, colours and the first texture coordinates.
constexpr uint32_t TextChannels =
    (1u << VertexChannel::Position) | (1u << VertexChannel::Color) | (1u << VertexChannel::TexCoord0);
// A 16-bit indexed mesh names at most this many vertices, in whole quads.
constexpr uint32_t MaximumVertices = 65532;
// The handling flags of a mesh that only the text owns: never saved or shown.
constexpr uint32_t TextMeshHandlingFlags = 61;

}  // namespace

void TextLayout::BuildMesh(Mesh*& mesh, const Rectf& rect, DynamicArray<Vector2f>& cursorsOut) const
{
    if (mesh == nullptr) {
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label50, CreateMode::Normal));
        if (mesh == nullptr)
            return;
        mesh->Reset();
        mesh->OnLoaded(LoadMode::MadeByCode);
        mesh->SetHandlingFlags(TextMeshHandlingFlags);
        mesh->flags |= MeshFlag::UsageHint;
    } else {
        mesh->Clear(false);
    }

    const uint32_t count = std::min(vertices->Size(), MaximumVertices);
    mesh->ResizeVertices(count, TextChannels);
    // The layout wrote the colours in the device's order already: only the flag follows it.
    mesh->SwizzleColorsForDevice(false);
    const StridedView positions = mesh->GetPositionView();
    const StridedView colours = mesh->GetColor32View();
    const StridedView uvs = mesh->GetTexCoordView(0);
    if (positions.IsValid() && colours.IsValid() && uvs.IsValid()) {
        for (uint32_t index = 0; index < count; ++index) {
            const UIMeshVertex& vertex = (*vertices)[index];
            *positions.At<Vector3f>(index) = vertex.position;
            *colours.At<ColorRGBA32>(index) = vertex.colour;
            *uvs.At<Vector2f>(index) = vertex.uv0;
        }
    }

    mesh->SetSubMeshCount(uint32_t(materialCount), false);
    for (int32_t material = 0; material < materialCount; ++material) {
        const DynamicArray<uint16_t>& list = indexLists[material];
        if (!list.Empty())
            mesh->SetIndices(list.Data(), list.Size(), uint32_t(material), MeshTopology::Triangles,
                             Mesh::SetIndicesOptions::Indices16);
    }
    const Vector3f centre((rect.x + (rect.x + rect.width)) / 2.0f, (rect.y + (rect.y + rect.height)) / 2.0f, 0.0f);
    mesh->SetBounds(AABB(centre, Vector3f(rect.width / 2.0f, rect.height / 2.0f, 0.0f)));
    mesh->SetDirtyFlags(TextChannels, true);

    cursorsOut.Resize(cursorPositions.Size());
    std::copy(cursorPositions.begin(), cursorPositions.end(), cursorsOut.begin());
}
