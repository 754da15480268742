/*
 * Turns script objects into JSON text and back by running a class's list of field commands against
 * a JSON writer or reader. RunKind picks the list: the caller's table entry, else the cached one,
 * else one built on the spot. BuildList serves both directions, which differ in the transfer kind,
 * and also fills the transfer tables through the builders that RegisterKinds installs. The reading
 * entry points parse a private copy of the text, because the parse decodes in place and the reader
 * needs that buffer until it is destroyed.
 */
#include "scripting/json/script_json.h"

#include <rapidjson/error/en.h>

#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/startup/module_callbacks.h"
#include "core/text/format_string.h"
#include "scripting/core_script_classes.h"
#include "scripting/json/script_json_bindings.h"
#include "scripting/json/script_json_converters.h"
#include "scripting/json/script_json_list_cache.h"
#include "scripting/script_api.h"
#include "scripting/script_command_builder.h"
#include "scripting/script_transfer.h"
#include "serialize/json_read.h"
#include "serialize/json_write.h"

namespace {

// The highest parse error code that ParseText looks up in RapidJSON's English messages; codes
// above it, and negative ones, get the fallback text.
constexpr int32_t LastEnglishParseError = 17;

// Recognises a reference command by the address of its converter, in either direction. An array of
// references shows itself through the inner converter instead, which is null where a command has
// none.
bool CarriesReferences(const ScriptFieldCommand& command)
{
    const ScriptFieldConverterSet field = ScriptJsonConverters::Reference();
    const ScriptElementConverterSet element = ScriptJsonConverters::ReferenceElement();
    return command.converter == field.jsonWrite || command.converter == field.jsonRead ||
           (command.innerConverter != nullptr &&
            (command.innerConverter == element.jsonWrite || command.innerConverter == element.jsonRead));
}

// The commands of [first, end) that can carry references, the callback commands among them, and
// the nested commands whose own commands keep a reference; answers how many references it kept.
uint32_t KeepReferences(const ScriptFieldCommand* first, const ScriptFieldCommand* end, ScriptTransferKind kind,
                        TransferCommandList& out)
{
    uint32_t references = 0;
    for (const ScriptFieldCommand* command = first; command < end; ++command) {
        if (command->nestedCount != 0) {
            // The nested commands follow their parent directly. With the parent at index 2 and a
            // count of 3 they are indices 3 to 5, and nestedEnd is 6.
            const ScriptFieldCommand* nestedEnd = command + 1 + command->nestedCount;
            if (nestedEnd > end)
                nestedEnd = end;
            TransferCommandList nested;
            const uint32_t kept = KeepReferences(command + 1, nestedEnd, kind, nested);
            if (kept != 0) {
                // A copy, because the count must match the filtered sub-list: if 1 of 3 nested
                // commands stays, the parent in out says 1 while the source list still says 3.
                ScriptFieldCommand copy = *command;
                copy.nestedCount = nested.Count();
                out.Push(copy);
                out.Append(nested);
                references += kept;
            }
            // One short of nestedEnd, since the loop's own increment takes the last step.
            command = nestedEnd - 1;
            continue;
        }
        if (CarriesReferences(*command)) {
            out.Push(*command);
            ++references;
        } else if (command->converter == ScriptCallbackCommand::For(kind)) {
            // Callback commands are kept but not counted. A nested class with callbacks and no
            // references therefore answers 0, and its parent command is dropped together with
            // them.
            out.Push(*command);
        }
    }
    return references;
}

void BuildList(ScriptClassPtr klass, ScriptTransferKind kind, TransferCommandList& list, int32_t depth,
               bool referencesOnly)
{
    // Built apart from the caller's list, so the filter sees this class's commands alone and
    // whatever the caller's list already held stays in front.
    TransferCommandList built;
    ScriptBuilderContext context;
    context.klass = klass;
    // Without a record of the core classes (none built yet) every role is missing.
    static const CoreScriptClasses noCoreClasses{};
    const CoreScriptClasses* core = CoreScriptClasses::Current();
    context.core = core != nullptr ? core : &noCoreClasses;
    context.depth = depth;
    context.kind = kind;
    uint8_t depthReported = 0;
    ScriptCommandBuilder::AddClass(context, built, depthReported, false, nullptr);
    if (referencesOnly)
        KeepReferences(built.begin(), built.end(), kind, list);
    else
        list.Append(built);
}

void Run(const TransferCommandList& list, TransferContext& context, ScriptObjectPtr object, ScriptClassPtr klass)
{
    // The run advances this cursor and not the list, which is const, so one cached list can serve
    // many objects.
    TransferCommandCursor cursor = list.Cursor();
    TransferCommandList::Run(cursor, context, ScriptFieldHost::ForObject(object, klass));
}

void RunKind(ScriptTransferKind kind, TransferContext& context, ScriptObjectPtr object, ScriptClassPtr klass,
             ScriptTransferTable* table)
{
    if (const TransferCommandList* list = ScriptTransferTable::FindEntry(table, kind)) {
        Run(*list, context, object, klass);
        return;
    }
    if (const TransferCommandList* list = ScriptJsonListCache::Find(klass, kind)) {
        Run(*list, context, object, klass);
        return;
    }
    // Lives for this call alone and has to stay in scope until Run returns, since the cursor comes
    // from it.
    TransferCommandList temporary;
    BuildList(klass, kind, temporary, 0, false);
    Run(temporary, context, object, klass);
}

// The table builders: one entry each.
void BuildReadEntry(ScriptClassPtr klass, ScriptTransferTable& table, uint8_t&)
{
    // Depth 0 and no filter, the same arguments RunKind uses, so a table entry and a list built
    // for one call hold the same commands.
    TransferCommandList list;
    ScriptJson::BuildReadList(klass, list, 0, false);
    table.AddEntry(ScriptTransferKind::JsonRead, list);
}

void BuildWriteEntry(ScriptClassPtr klass, ScriptTransferTable& table, uint8_t&)
{
    TransferCommandList list;
    ScriptJson::BuildWriteList(klass, list, 0, false);
    table.AddEntry(ScriptTransferKind::JsonWrite, list);
}

// The parse of a private copy of the text: the copy outlives the reader.
struct ParsedCopy {
    std::string text;
    JsonRead* reader = nullptr;

    // A null source becomes an empty text and so takes the same path through the parser as an
    // empty string.
    ParsedCopy(const char* source, uint32_t callerFlags, std::string& error) : text(source != nullptr ? source : "")
    {
        reader = ScriptJson::ParseText(text.data(), callerFlags, true, error);
    }
    // The destructor's body runs before the members are destroyed, so the reader goes while the
    // buffer it decoded into still exists.
    ~ParsedCopy() { ScriptJson::DestroyReader(reader); }
    // Not copyable: two copies would each destroy the same reader.
    ParsedCopy(const ParsedCopy&) = delete;
    ParsedCopy& operator=(const ParsedCopy&) = delete;
};

}  // namespace

JsonRead* ScriptJson::ParseText(char* text, uint32_t callerFlags, bool inPlace, std::string& error)
{
    error.clear();
    JsonRead* reader = NewLabelled<JsonRead>(LabelTempThread, text, callerFlags | EntryPointTransferFlags, LabelCoreRecords, inPlace);
    if (reader == nullptr) {
        error = UnknownParseError;
        return nullptr;
    }
    const int32_t code = reader->ParseErrorCode();
    if (code != 0) {
        // Code 3 takes RapidJSON's message for that code; 18 or -1 would lie outside its table and
        // takes the fallback.
        const char* message = code > 0 && code <= LastEnglishParseError
                                  ? rapidjson::GetParseError_En(static_cast<rapidjson::ParseErrorCode>(code))
                                  : UnknownParseError;
        error = FormatString("JSON parse error: %s", message).c_str();
        DestroyReader(reader);
        return nullptr;
    }
    // An array or a bare number parses well but has no members to match with fields, so it is
    // refused here, before an object is made or changed.
    if (!reader->Root().IsObject()) {
        error = ObjectRequiredMessage;
        DestroyReader(reader);
        return nullptr;
    }
    return reader;
}

void ScriptJson::DestroyReader(JsonRead* reader)
{
    // The label must be the one ParseText allocated the reader with.
    if (reader != nullptr)
        DeleteLabelled(reader, LabelTempThread);
}

ScriptObjectPtr ScriptJson::FromJsonNew(const char* text, ScriptClassPtr klass, std::string& error,
                                        uint32_t callerFlags)
{
    ParsedCopy parsed(text, callerFlags, error);
    // The text is parsed before the class is looked at: a null class with good text gives null and
    // an empty error text.
    if (parsed.reader == nullptr || klass == nullptr)
        return nullptr;
    // Made only after the parse succeeded, so bad text runs no script constructor.
    ScriptObjectPtr object = ScriptObject::New(klass);
    if (object == nullptr)
        return nullptr;
    // A constructor that throws is logged; the object is used all the same.
    ScriptObject::Construct(object);
    // Runs after the constructor, so the text's values replace the defaults and fields without a
    // member keep them.
    RunRead(*parsed.reader, object, klass, nullptr);
    return object;
}

bool ScriptJson::FromJsonOverwrite(const char* text, ScriptObjectPtr object, std::string& error,
                                   uint32_t callerFlags)
{
    if (object == nullptr) {
        // ParseText, which otherwise clears the error, is not reached on this path; the caller
        // gets false with an empty text.
        error.clear();
        return false;
    }
    ScriptClassPtr klass = ScriptObject::Class(object);
    ParsedCopy parsed(text, callerFlags, error);
    if (parsed.reader == nullptr)
        return false;
    RunRead(*parsed.reader, object, klass, nullptr);
    return true;
}

void ScriptJson::ToJson(ScriptObjectPtr object, std::string& out, bool pretty, uint32_t callerFlags)
{
    if (object == nullptr)
        return;
    JsonWrite writer(callerFlags | EntryPointTransferFlags);
    RunWrite(writer, object, ScriptObject::Class(object), nullptr);
    writer.ToText(out, pretty);
}

void ScriptJson::RunWrite(JsonWrite& writer, ScriptObjectPtr object, ScriptClassPtr klass, ScriptTransferTable* table)
{
    RunKind(ScriptTransferKind::JsonWrite, writer, object, klass, table);
}

void ScriptJson::RunRead(JsonRead& reader, ScriptObjectPtr object, ScriptClassPtr klass, ScriptTransferTable* table)
{
    RunKind(ScriptTransferKind::JsonRead, reader, object, klass, table);
}

void ScriptJson::BuildWriteList(ScriptClassPtr klass, TransferCommandList& list, int32_t depth, bool referencesOnly)
{
    BuildList(klass, ScriptTransferKind::JsonWrite, list, depth, referencesOnly);
}

void ScriptJson::BuildReadList(ScriptClassPtr klass, TransferCommandList& list, int32_t depth, bool referencesOnly)
{
    BuildList(klass, ScriptTransferKind::JsonRead, list, depth, referencesOnly);
}

void ScriptJson::RegisterKinds()
{
    ScriptTransferTable::RegisterBuilder(&BuildReadEntry);
    ScriptTransferTable::RegisterBuilder(&BuildWriteEntry);
    ScriptJsonListCache::Create();
}

void ScriptJson::UnregisterKinds()
{
    // Undoes RegisterKinds in the reverse order.
    ScriptJsonListCache::Destroy();
    ScriptTransferTable::UnregisterBuilder(&BuildWriteEntry);
    ScriptTransferTable::UnregisterBuilder(&BuildReadEntry);
}

void ScriptJson::RegisterStatics()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::ModuleInitialise>(&ScriptJson::RegisterKinds);
    callbacks->Register<ModuleList::ModuleShutdown>(&ScriptJson::UnregisterKinds);
    // The script calls into the entry points, registered when the runtime registers its calls.
    callbacks->Register<ModuleList::NativeBindingRegistration>(&ScriptJsonBindings::RegisterNativeCalls);
}
