#include "serialize/edge_insets_json.h"

namespace {

// One walk for both contexts: JsonWrite takes the values as const references, JsonRead as
// references, under the same names.
template <class Context, class Insets>
void EdgeInsetsMembers(Context& context, Insets& insets)
{
    context.TransferInt32(insets.left, EdgeInsetsJsonName::Left);
    context.TransferInt32(insets.right, EdgeInsetsJsonName::Right);
    context.TransferInt32(insets.top, EdgeInsetsJsonName::Top);
    context.TransferInt32(insets.bottom, EdgeInsetsJsonName::Bottom);
}

}  // namespace

void TransferEdgeInsets(JsonWrite& writer, const EdgeInsets& insets, const char* name, uint32_t metaFlags)
{
    writer.WriteField(name, metaFlags, [&] { EdgeInsetsMembers(writer, insets); });
}

void TransferEdgeInsets(JsonRead& reader, EdgeInsets& insets, const char* name, uint32_t metaFlags)
{
    reader.ReadField(name, metaFlags, EdgeInsetsJsonName::Type, [&] { EdgeInsetsMembers(reader, insets); });
}

void ReadEdgeInsetsContent(JsonRead& reader, EdgeInsets& insets) { EdgeInsetsMembers(reader, insets); }
