/*
 * Prepares field records and runs flat lists of transfer commands over a script object or a struct
 * inside it. A run walks a cursor over the list and passes each converter a frame that points at
 * that same cursor, so a converter owning the commands after it moves the walk on by calling Take.
 */
#include "scripting/script_field_command.h"

#include "scripting/script_api.h"
#include "scripting/script_field_node.h"

void FieldInfo::Init(const ScriptFieldNode& node)
{
    // The texts are kept as pointers, not copied, so they must outlive this record.
    field = node.field;
    name = node.name;
    typeClass = node.typeClass;
    typeClassName = node.typeClass != nullptr ? ScriptClass::Name(node.typeClass) : "";
    code = node.code;
    offset = node.field != nullptr ? ScriptField::Offset(node.field) : 0;
    metaFlags = node.metaFlags;
    const bool arrayForm = node.elementClass != nullptr;
    valueClass = arrayForm ? node.elementClass : node.typeClass;
    valueCode = arrayForm ? node.elementCode : node.code;
}

char* ScriptFieldHost::ValueAddress(const FieldInfo& info) const
{
    char* base = static_cast<char*>(object);
    if (isObject != 0)
        return base + info.offset;
    // With an inline offset of 32, a field offset of 24 and a 16-byte header, the value lies at
    // object + 40.
    return base + inlineOffset + info.offset - GetScriptObjectLayout().objectHeaderSize;
}

TransferCommandCursor TransferCommandCursor::Take(size_t count)
{
    const size_t available = size_t(end - current);
    if (count > available)
        count = available;
    TransferCommandCursor taken;
    taken.first = current;
    taken.current = current;
    taken.end = current + count;
    // With 5 commands remaining, Take(3) gives the new cursor a left of 2 and this one 1; the zero
    // tests keep the subtraction from wrapping.
    taken.left = count != 0 ? uint32_t(count - 1) : 0;
    current += count;
    left = current != end ? uint32_t(end - current - 1) : 0;
    return taken;
}

bool TransferCommandList::Append(const TransferCommandList& other)
{
    if (!commands.Reserve(commands.Size() + other.Count()))
        return false;
    for (const ScriptFieldCommand& command : other)
        commands.PushBack(command);
    return true;
}

bool TransferCommandList::CopyExact(const TransferCommandList& other)
{
    // Emptied first, so a failed reserve leaves an empty list, not the old commands.
    commands.Resize(0);
    if (!commands.Reserve(other.Count()))
        return false;
    for (const ScriptFieldCommand& command : other)
        commands.PushBack(command);
    return true;
}

TransferCommandCursor TransferCommandList::Cursor() const
{
    TransferCommandCursor cursor;
    cursor.first = commands.begin();
    cursor.current = cursor.first;
    cursor.end = commands.end();
    cursor.left = Count() != 0 ? Count() - 1 : 0;
    return cursor;
}

void TransferCommandList::Run(TransferCommandCursor& cursor, TransferContext& context, const ScriptFieldHost& host)
{
    ScriptFieldRunFrame frame{host, &cursor, &context};
    while (cursor.current != cursor.end) {
        const ScriptFieldCommand& command = *cursor.current;
        // The cursor steps on before the call because Take starts at the current command, which
        // must already be the first owned one.
        ++cursor.current;
        cursor.left = cursor.current != cursor.end ? uint32_t(cursor.end - cursor.current - 1) : 0;
        if (command.converter != nullptr)
            command.converter(command, frame);
    }
}
