#pragma once
// The transfer routines of PolylineRenderer, templates over the transfer context (the
// members of render/renderer_transfer.h and math/curves/line_parameters_transfer.h). Stored
// form after the Renderer fields:
//   positions      a sequence of Vector3f: u32 count, then x, y, z per point (one raw block;
//                  every word swapped in data of the other byte order)
//   parameters     a LineParameters node
//   useWorldSpace  one byte, then Align
// Every read unshares both blocks first. A stored count is checked against the bytes that
// remain before the points are resized: a count that cannot fit is reported and fails the
// read with the points unchanged. By name, a file that stores the world-space flag under
// its older name is read from that name: the class registers the older name as a former
// name (TransferRename) when it is initialised.

#include <cstring>

#include "core/containers/value_transfers.h"
#include "math/curves/line_parameters_transfer.h"
#include "render/polyline_renderer.h"
#include "render/renderer_transfer.h"

namespace PolylineTransfer {

inline constexpr const char* PositionsField = "positions";
inline constexpr const char* ParametersField = "parameters";
inline constexpr const char* UseWorldSpaceField = "useWorldSpace";
// The name files of the older form store the world-space flag under (a former name).
inline constexpr const char* OlderUseWorldSpaceField = "worldSpace";
inline constexpr const char* PointType = "Vector3f";

// The element policy of the point sequence by name.
struct PointFields {
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return PointType; }
    template <class ByName>
    static void ReadFound(ByName& context, Vector3f& point)
    {
        point.TransferByName(context);
    }
};

}  // namespace PolylineTransfer

template <class FieldTree>
void PolylineRenderer::TransferFieldsFieldTree(FieldTree& context)
{
    using namespace PolylineTransfer;
    Renderer::TransferFieldsFieldTree(context);
    context.BeginField(PositionsField, TransferName::SequenceType, &positions->points, 0);
    context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &positions->points, 0);
    Vector3f element;
    context.BeginField(TransferName::ElementField, PointType, &element, 0);
    element.TransferFieldTree(context);
    context.EndField();
    context.EndFieldVariableSize();
    context.EndField();
    context.BeginField(ParametersField, LineParametersTransfer::TypeName, parameters, 0);
    parameters->TransferFieldTree(context);
    context.EndField();
    OneByteMember::TransferFieldTree(context, useWorldSpace, UseWorldSpaceField, TransferName::BooleanType);
    context.Align();
}

template <class StreamRead>
void PolylineRenderer::ReadFields(StreamRead& context, bool swapped)
{
    positions = LinePositions::Unshare(positions);
    parameters = LineParameters::Unshare(parameters);
    uint32_t count = 0;
    if (swapped)
        context.ReadSwapped32(count);
    else
        context.Read32(count);
    DynamicArray<Vector3f>& points = positions->points;
    if (ValueTransferDetail::StoredCountFits(context, count, sizeof(Vector3f), "the points of a polyline")) {
        if (!points.ResizeZeroFilled(count, points.Label())) {
            context.FailRead();
        } else if (count != 0) {
            context.ReadBytes(points.Data(), count * static_cast<uint32_t>(sizeof(Vector3f)));
            if (swapped) {
                auto* bytes = reinterpret_cast<unsigned char*>(points.Data());
                for (size_t offset = 0; offset < size_t(count) * sizeof(Vector3f); offset += 4) {
                    uint32_t word;
                    std::memcpy(&word, bytes + offset, 4);
                    word = __builtin_bswap32(word);
                    std::memcpy(bytes + offset, &word, 4);
                }
            }
        }
    }
    if (swapped)
        parameters->TransferReadSwapped(context);
    else
        parameters->TransferRead(context);
    OneByteMember::TransferRead(context, useWorldSpace);
    context.Align();
}

template <class StreamRead>
void PolylineRenderer::TransferFieldsRead(StreamRead& context)
{
    Renderer::TransferFieldsRead(context);
    ReadFields(context, false);
}

template <class StreamRead>
void PolylineRenderer::TransferFieldsReadSwapped(StreamRead& context)
{
    Renderer::TransferFieldsReadSwapped(context);
    ReadFields(context, true);
}

template <class StreamWrite>
void PolylineRenderer::TransferFieldsWrite(StreamWrite& context)
{
    Renderer::TransferFieldsWrite(context);
    context.Write32(positions->points.Size());
    for (const Vector3f& point : positions->points)
        point.Write(context);
    parameters->TransferWrite(context);
    OneByteMember::TransferWrite(context, useWorldSpace);
    context.Align();
}

template <class ByName>
void PolylineRenderer::TransferFieldsByName(ByName& context)
{
    using namespace PolylineTransfer;
    Renderer::TransferFieldsByName(context);
    positions = LinePositions::Unshare(positions);
    parameters = LineParameters::Unshare(parameters);
    typename ByName::ConversionFunction conversion = nullptr;
    if (context.FindField(PositionsField, TransferName::SequenceType, &conversion, false) != 0) {
        ValueTransferDetail::ReadSequenceByName<PointFields>(context, positions->points, "the points of a polyline");
        context.EndField();
    }
    if (context.FindField(ParametersField, LineParametersTransfer::TypeName, nullptr, true) != 0) {
        parameters->TransferByName(context);
        context.EndField();
    }
    OneByteMember::TransferByName(context, useWorldSpace, UseWorldSpaceField, TransferName::BooleanType);
}
