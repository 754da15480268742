/*
 * Holds one array of entries indexed by renderer kind, which registration overwrites and Get
 * returns by reference. Both writers go through one range check, so a kind of 16 or more is
 * reported and changes nothing, while a reader gets the shared empty entry without a report.
 */
#include "render/pipeline/render_node_kind_table.h"

#include "core/log/report.h"
#include "core/text/format_string.h"

namespace {

RenderNodeKindEntry kindEntries[RenderNodeKindTable::KindCount];
const RenderNodeKindEntry noEntry;

bool CheckKind(uint32_t kind, const char* call)
{
    if (kind < RenderNodeKindTable::KindCount)
        return true;
    ReportAt(FormatString("%s: renderer kind %u has no entry in the node kind table (kinds 0 to %u)", call, kind,
                          RenderNodeKindTable::KindCount - 1)
                 .c_str(),
             ReportMode::Error);
    return false;
}

}  // namespace

const RenderNodeKindEntry& RenderNodeKindTable::Get(uint32_t kind)
{
    return kind < KindCount ? kindEntries[kind] : noEntry;
}

void RegisterRenderNodeKind(uint32_t kind, NodeKindPrepareFunction prepareOnMainThread,
                            NodeKindPrepareFunction prepareInJob, NodeKindCreateUserDataFunction createUserData,
                            NodeKindDestroyUserDataFunction destroyUserData)
{
    // The entry's fields are in another order than the parameters; the two prepare functions share
    // one type, so swapping them would still compile.
    if (CheckKind(kind, "RegisterRenderNodeKind"))
        kindEntries[kind] = RenderNodeKindEntry{createUserData, destroyUserData, prepareOnMainThread, prepareInJob};
}

void SetRenderNodeKindEntry(uint32_t kind, const RenderNodeKindEntry& entry)
{
    if (CheckKind(kind, "SetRenderNodeKindEntry"))
        kindEntries[kind] = entry;
}
