/*
 * Turns one script class into a flat list of transfer commands for one transfer kind. AddClass
 * climbs the base classes, then hands each field that can be described to AddField, which tries an
 * array command, then a converter family, then a nested class. A nested class goes through a full
 * AddClass of its own into a temporary list; that list is then appended behind the command that
 * owns it, whose nestedCount tells how many commands follow. Nothing is kept between builds: the
 * list, kind, core record, depth and depth-reported byte are all passed along. Fusing inserts
 * commands, so it runs at the end of each top-level AddClass, before an owner counts the result.
 */
#include "scripting/script_command_builder.h"

#include <string>
#include <vector>

#include "core/log/report.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field.h"
#include "scripting/script_convert_scalar.h"
#include "scripting/script_field_converters.h"
#include "scripting/script_transfer.h"

namespace {

// Tested on the parent class before AddClass recurses into it, so the fields of a stopping class
// are never added. Without a core record, just the null parent and the excluded core class end the
// walk.
bool StopsBaseWalk(ScriptClassPtr klass, const CoreScriptClasses* core)
{
    if (klass == nullptr || ScriptClass::IsExcludedCoreClass(klass))
        return true;
    return core != nullptr &&
           (klass == core->EngineObjectBase() || klass == core->BehaviourBase() || klass == core->SecondScriptBase());
}

// The kind's converter of a family; the remap kind of a family without references does
// nothing (and is never kept, as remap lists keep only what carries references).
template <class Converter>
Converter KindConverter(const ScriptKindConverters<Converter>* set, ScriptTransferKind kind, bool holdsReferences,
                        Converter doNothing)
{
    if (set == nullptr)
        return nullptr;
    Converter converter = set->For(kind);
    // The non-null result matters to the caller: AddField and AddArrayField take null as "no
    // converter" and go on to try a nested class, while a do-nothing converter with
    // holdsReferences 0 ends there with no command added. A family that does carry references
    // keeps its null.
    if (converter == nullptr && kind == ScriptTransferKind::Remap && !holdsReferences)
        return doNothing;
    return converter;
}

// Without a core record no class counts as an engine object, so such a field is never given the
// reference converter.
bool IsEngineObject(ScriptClassPtr klass, const CoreScriptClasses* core)
{
    ScriptClassPtr objectBase = core != nullptr ? core->EngineObjectBase() : nullptr;
    return klass != nullptr && objectBase != nullptr && ScriptClass::IsSubclassOf(klass, objectBase);
}

// The tests both selectors share, on a class and its code; fields and elements differ only
// in which set of a family they take.
template <class Converter, class Pick>
Converter SelectFor(ScriptClassPtr klass, int32_t code, FieldInfo& info, ScriptTransferKind kind,
                    const CoreScriptClasses* core, uint8_t& holdsReferences, ScriptFieldPtr field, Pick pick,
                    Converter doNothing, Converter (*scalar)(int32_t, FieldInfo&, ScriptTransferKind))
{
    // Cleared first so that each path that leaves it alone answers "no references"; only the GUI
    // style and engine object paths set it.
    holdsReferences = 0;
    // Scalars and strings are settled by code alone, before the null test, so they need no class.
    if (code >= ScriptTypeCode::Boolean && code <= ScriptTypeCode::String)
        return scalar(code, info, kind);
    if (klass == nullptr)
        return nullptr;
    using Family = ScriptClassConverterFamily;
    // The registered class families come before the enum, engine object and nested cases, so a
    // class with its own converter is never broken up into its fields.
    if (const auto* entry = ScriptFieldConverters::FindClassEntry(Family::ValueType, klass))
        return KindConverter(&pick(*entry), kind, false, doNothing);
    if (const auto* entry = ScriptFieldConverters::FindClassEntry(Family::NativeBacked, klass))
        return KindConverter(&pick(*entry), kind, false, doNothing);
    if (const auto* entry = ScriptFieldConverters::FindClassEntry(Family::GuiStyle, klass)) {
        holdsReferences = 1;
        return KindConverter(&pick(*entry), kind, true, doNothing);
    }
    // Null for any other non-enum is not an error: it tells the caller to try the class as a
    // nested one.
    if (!ScriptClass::IsEnum(klass)) {
        if (code == ScriptTypeCode::Class && IsEngineObject(klass, core)) {
            holdsReferences = 1;
            return pick.Reference(kind);
        }
        return nullptr;
    }
    ScriptTypePtr baseType = ScriptClass::EnumBaseType(klass);
    // An enum is transferred as its underlying integer: one based on a 32-bit integer gets that
    // scalar's converter. A missing base type gives code 0, which lies below Boolean and so ends
    // in the report, as the two 64-bit codes do.
    const int32_t baseCode = baseType != nullptr ? ScriptType::Code(baseType) : 0;
    if (baseCode >= ScriptTypeCode::Boolean && baseCode <= ScriptTypeCode::Double &&
        baseCode != ScriptTypeCode::Int64 && baseCode != ScriptTypeCode::UInt64)
        return scalar(baseCode, info, kind);
    // The field may be null, in which case the message carries an empty description. For an array
    // element it is the array field itself, as the element node is a copy of that field's node.
    const std::string description = field != nullptr ? ScriptField::DescriptionText(field) : std::string();
    const std::string message = "The enum field " + description +
                                " cannot be serialized: only enums of 8, 16 and 32 bits are supported";
    ReportAt(message.c_str(), ReportMode::Error);
    return nullptr;
}

// Takes the field half of a family entry. Reference passes true for holdsReferences, so a missing
// remap converter stays null and is not replaced by the do-nothing one.
struct PickField {
    const ScriptFieldConverterSet& operator()(const ScriptFieldConverters::ClassEntry& entry) const
    {
        return entry.field;
    }
    ScriptFieldConverter Reference(ScriptTransferKind kind) const
    {
        return KindConverter(ScriptFieldConverters::Reference(), kind, true,
                             ScriptFieldConverter(&ScriptFieldConverters::DoNothing));
    }
};

// The same choice as PickField, for the converters that work on one array element.
struct PickElement {
    const ScriptElementConverterSet& operator()(const ScriptFieldConverters::ClassEntry& entry) const
    {
        return entry.element;
    }
    ScriptElementConverter Reference(ScriptTransferKind kind) const
    {
        return KindConverter(ScriptFieldConverters::ReferenceElement(), kind, true,
                             ScriptElementConverter(&ScriptFieldConverters::DoNothingElement));
    }
};

// The commands of a nested class, as a top class (its own callbacks included), reached through
// the field of the node. The depth-reported byte is carried up even when the caller then drops
// the list, so that one build warns at most once.
void BuildNestedClass(ScriptClassPtr klass, const ScriptFieldNode& via, int32_t depth, TransferCommandList& temporary,
                      uint8_t& depthReported)
{
    // A fresh context with the nested class and its own depth; kind and core record come from the
    // field's node, so the nested commands suit the same transfer as the outer list.
    ScriptBuilderContext context;
    context.klass = klass;
    context.core = via.core;
    context.depth = depth;
    context.kind = via.kind;
    uint8_t temporaryReported = depthReported;
    ScriptCommandBuilder::AddClass(context, temporary, temporaryReported, false, &via);
    depthReported |= temporaryReported;
}

// Flags are ORed into the info the caller passes, so the selection must run before that info is
// copied into a command. AddField copies it afterwards; AddArrayField passes the command's own
// info.
void AddMetaFlags(int32_t code, FieldInfo& info)
{
    if (code == ScriptTypeCode::Boolean)
        info.metaFlags |= ScriptFieldMetaFlags::Boolean;
    else if (code == ScriptTypeCode::Char)
        info.metaFlags |= ScriptFieldMetaFlags::Char;
}

}  // namespace

// ================================================================ selectors

ScriptFieldConverter ScriptCommandBuilder::ScalarConverter(int32_t code, FieldInfo& info, ScriptTransferKind kind)
{
    AddMetaFlags(code, info);
    const ScriptFieldConverterSet* set =
        code == ScriptTypeCode::String ? ScriptFieldConverters::String() : ScriptFieldConverters::Scalar(code);
    return KindConverter(set, kind, false, ScriptFieldConverter(&ScriptFieldConverters::DoNothing));
}

ScriptElementConverter ScriptCommandBuilder::ScalarElementConverter(int32_t code, FieldInfo& info,
                                                                    ScriptTransferKind kind)
{
    AddMetaFlags(code, info);
    const ScriptElementConverterSet* set = code == ScriptTypeCode::String ? ScriptFieldConverters::StringElement()
                                                                          : ScriptFieldConverters::ScalarElement(code);
    return KindConverter(set, kind, false, ScriptElementConverter(&ScriptFieldConverters::DoNothingElement));
}

ScriptFieldConverter ScriptCommandBuilder::SelectConverter(const ScriptFieldNode& node, FieldInfo& info,
                                                           uint8_t& holdsReferences)
{
    return SelectFor<ScriptFieldConverter>(node.typeClass, node.code, info, node.kind, node.core, holdsReferences,
                                           node.field, PickField{}, &ScriptFieldConverters::DoNothing,
                                           &ScalarConverter);
}

ScriptElementConverter ScriptCommandBuilder::SelectElementConverter(const ScriptFieldNode& elementNode,
                                                                    FieldInfo& info, uint8_t& holdsReferences)
{
    return SelectFor<ScriptElementConverter>(elementNode.elementClass, elementNode.elementCode, info, elementNode.kind,
                                             elementNode.core, holdsReferences, elementNode.field, PickElement{},
                                             &ScriptFieldConverters::DoNothingElement, &ScalarElementConverter);
}

// ================================================================ building

void ScriptCommandBuilder::AddClass(const ScriptBuilderContext& context, TransferCommandList& list,
                                    uint8_t& depthReported, bool isBase, const ScriptFieldNode* parent)
{
    if (context.klass == nullptr)
        return;
    // Marks where this class's commands begin, so that fusing leaves earlier ones alone. Base
    // classes append to the same list, and only the top call fuses: a base ending in one plain
    // scalar and a derived class starting with one give a run of two, which separate passes would
    // each see as a single command.
    const uint32_t start = list.Count();
    const CoreScriptClasses* core = context.core;
    ScriptClassPtr callbackInterface = core != nullptr ? core->SerializationCallbackInterface() : nullptr;
    // Base calls add no callbacks. The top class's method is resolved virtually, so one command
    // also covers an interface implemented by a base class.
    if (!isBase && core != nullptr)
        AddCallbackCommand(callbackInterface, context.klass, core->BeforeSerializeMethod(), context.kind, list, 1, 0);

    ScriptClassPtr parentClass = ScriptClass::Parent(context.klass);
    if (!StopsBaseWalk(parentClass, core)) {
        ScriptBuilderContext baseContext = context;
        baseContext.klass = parentClass;
        // A base class's fields are described without a parent node: a depth warning for an
        // inherited field names that field alone.
        AddClass(baseContext, list, depthReported, true, nullptr);
    }

    std::vector<ScriptFieldPtr> fields;
    ScriptClass::Fields(context.klass, fields);
    for (ScriptFieldPtr field : fields) {
        ScriptFieldNode node;
        if (ScriptField::Describe(node, parent, field, context, depthReported))
            AddField(node, list, depthReported);
    }

    if (!isBase && core != nullptr)
        AddCallbackCommand(callbackInterface, context.klass, core->AfterDeserializeMethod(), context.kind, list, 0, 1);
    // Base classes' fields join the class's own: they follow each other in the stream.
    if (!isBase)
        FuseScalarRuns(list, start, context.kind);
}

void ScriptCommandBuilder::AddField(ScriptFieldNode& node, TransferCommandList& list, uint8_t& depthReported)
{
    // This test has to come first: a list is itself a class and could otherwise reach the nested
    // class path below.
    if (ScriptClass::IsArrayOrList(node.typeClass)) {
        AddArrayField(node, list, depthReported);
        return;
    }
    FieldInfo info;
    info.Init(node);
    uint8_t holdsReferences = 0;
    if (ScriptFieldConverter converter = SelectConverter(node, info, holdsReferences)) {
        // Kinds that keep only references drop a field that has a converter but can carry none,
        // and do not try it as a nested class.
        if (KeepsOnlyReferences(node.kind) && holdsReferences == 0)
            return;
        ScriptFieldCommand command;
        command.converter = converter;
        command.info = info;
        list.Push(command);
        return;
    }
    if (node.code == ScriptTypeCode::Class || node.code == ScriptTypeCode::ValueType)
        BuildNestedFieldCommands(node, info, list, depthReported);
}

void ScriptCommandBuilder::AddArrayField(ScriptFieldNode& node, TransferCommandList& list, uint8_t& depthReported)
{
    FieldInfo fieldInfo;
    fieldInfo.Init(node);
    // No instance exists while a list is built. The array is opened on an empty host just to learn
    // its element class, the one part of the access used here.
    ScriptFieldHost noObject;
    noObject.isObject = 1;
    const ScriptArrayFieldAccess access = ScriptArrayField::Open(noObject, fieldInfo);

    ScriptFieldNode elementNode = node;
    elementNode.elementClass = access.elementClass;
    elementNode.elementCode = access.elementClass != nullptr ? ScriptType::Code(ScriptClass::Type(access.elementClass)) : 0;
    // Elements lie one level below their array. AddNestedArray passes this depth on unchanged, so
    // the raise must happen here and only once.
    elementNode.depth = node.depth + 1;

    const ScriptFieldConverterSet* adapters = ScriptFieldConverters::ArrayAdapters();
    ScriptFieldConverter adapter = adapters != nullptr ? adapters->For(node.kind) : nullptr;
    if (adapter == nullptr || access.elementClass == nullptr)
        return;
    // An array command has two converters: the adapter handles the array as a whole and
    // innerConverter its elements. The info is set up from the element node, so the meta flags
    // describe the element type.
    ScriptFieldCommand command;
    command.converter = adapter;
    command.info.Init(elementNode);

    uint8_t holdsReferences = 0;
    if (ScriptElementConverter element = SelectElementConverter(elementNode, command.info, holdsReferences)) {
        if (KeepsOnlyReferences(node.kind) && holdsReferences == 0)
            return;
        command.innerConverter = element;
        list.Push(command);
        return;
    }
    if (elementNode.elementCode == ScriptTypeCode::Class || elementNode.elementCode == ScriptTypeCode::ValueType)
        AddNestedArray(elementNode, command, list, depthReported);
}

void ScriptCommandBuilder::AddNestedArray(const ScriptFieldNode& elementNode, ScriptFieldCommand& arrayCommand,
                                          TransferCommandList& list, uint8_t& depthReported)
{
    if (!ScriptClass::IsNestedSerializable(elementNode.elementClass))
        return;
    const ScriptElementConverterSet* runners = ScriptFieldConverters::NestedElementRunners();
    ScriptElementConverter runner = runners != nullptr ? runners->For(elementNode.kind) : nullptr;
    if (runner == nullptr)
        return;
    // Built apart from the main list because the owner's command goes first and needs the final
    // count, and because a reference-only kind drops the whole array when nothing in the element
    // class carries references. In other kinds an empty class still gets its command, with count
    // 0.
    TransferCommandList temporary;
    BuildNestedClass(elementNode.elementClass, elementNode, elementNode.depth, temporary, depthReported);
    if (KeepsOnlyReferences(elementNode.kind) && temporary.Empty())
        return;
    arrayCommand.innerConverter = runner;
    arrayCommand.nestedClassName = ScriptClass::Name(elementNode.elementClass);
    // Counts everything flattened below, deeper levels and run commands included. An element class
    // of just two plain scalars gives 3 in a fusing kind: the run command and the two scalars.
    arrayCommand.nestedCount = temporary.Count();
    // The nested commands follow only if their owner went in; without it they would be taken for
    // fields of the outer class.
    if (list.Push(arrayCommand))
        list.Append(temporary);
}

void ScriptCommandBuilder::BuildNestedFieldCommands(const ScriptFieldNode& node, const FieldInfo& info,
                                                    TransferCommandList& list, uint8_t& depthReported)
{
    if (!ScriptClass::IsNestedSerializable(node.typeClass))
        return;
    const ScriptFieldConverterSet* nested = ScriptFieldConverters::NestedField();
    ScriptFieldConverter converter = nested != nullptr ? nested->For(node.kind) : nullptr;
    if (converter == nullptr)
        return;
    TransferCommandList temporary;
    // Here the node is the field itself, so the level is added at this point: a field at depth 0
    // builds its class at depth 1, as an array at depth 0 does for its elements.
    BuildNestedClass(node.typeClass, node, node.depth + 1, temporary, depthReported);
    if (KeepsOnlyReferences(node.kind) && temporary.Empty())
        return;
    ScriptFieldCommand command;
    command.converter = converter;
    command.info = info;
    command.nestedCount = temporary.Count();
    if (list.Push(command))
        list.Append(temporary);
}

void ScriptCommandBuilder::FuseScalarRuns(TransferCommandList& list, uint32_t start, ScriptTransferKind kind)
{
    const uint32_t count = list.Count();
    // Asking for a run command of length 0 tells whether the kind has run commands at all. With
    // fewer than two commands no run is possible.
    if (ScriptScalarConverters::RunCommand(kind, 0).converter == nullptr || count - start < 2)
        return;
    // Walks [from, count) in units: a command with the commands it owns, or one command.
    const auto unitEnd = [&](uint32_t at) {
        // The owned count is compared with what remains before it is added, so the sum can neither
        // wrap nor pass the end of the list.
        const size_t owned = list[at].nestedCount;
        return owned < size_t(count - at) ? at + 1 + uint32_t(owned) : count;
    };
    const auto runEnd = [&](uint32_t at) {
        while (at < count && ScriptScalarConverters::RunFieldWidth(list[at], kind) != 0)
            ++at;
        return at;
    };

    // First pass, counting only. Take two plain scalars, then a nested command owning two:
    // runEnd(0) is 2, so one run is counted; at index 2 the unit ends at 2 + 1 + 2 = 5, and the
    // pass is over. The new list needs 5 + 1 = 6 places.
    uint32_t runs = 0;
    for (uint32_t at = start; at < count;) {
        const uint32_t end = runEnd(at);
        if (end - at >= 2)
            ++runs;
        at = end != at ? end : unitEnd(at);
    }
    if (runs == 0)
        return;

    // The list takes its final size first, so that copying back cannot fail half-way.
    TransferCommandList fused;
    if (!list.Reserve(count + runs) || !fused.Reserve(count + runs))
        return;
    for (uint32_t at = 0; at < start; ++at)
        fused.Push(list[at]);
    // Second pass, with the same steps as the first so that the reserved size fits. The run
    // command goes in front of its scalars, which are kept. Owned commands are copied without
    // being looked at, as a command inserted among them would make their owner's nestedCount
    // wrong.
    for (uint32_t at = start; at < count;) {
        const uint32_t end = runEnd(at);
        if (end - at >= 2)
            fused.Push(ScriptScalarConverters::RunCommand(kind, end - at));
        const uint32_t stop = end != at ? end : unitEnd(at);
        for (; at < stop; ++at)
            fused.Push(list[at]);
    }
    list.CopyExact(fused);
}

void ScriptCommandBuilder::AddCallbackCommand(ScriptClassPtr interfaceClass, ScriptClassPtr klass,
                                              const ScriptMethodHandle& method, ScriptTransferKind kind,
                                              TransferCommandList& list, uint8_t skipOnRead, uint8_t skipOnWrite)
{
    if (interfaceClass == nullptr || method.IsEmpty() || klass == nullptr ||
        !ScriptClass::IsSubclassOf(klass, interfaceClass))
        return;
    // The instance serves only to resolve the method for this exact class, so an override is found
    // rather than the interface's own declaration. It is not stored in the command.
    ScriptObjectPtr throwaway = ScriptObject::New(klass);
    if (throwaway == nullptr)
        return;
    const ScriptMethodHandle resolved = ScriptObject::VirtualMethod(throwaway, method.method);
    if (resolved.IsEmpty())
        return;
    ScriptFieldCommand command;
    command.converter = ScriptCallbackCommand::For(kind);
    command.method = resolved;
    // AddClass passes 1 and 0 for the before-serialize callback, and 0 and 1 for the
    // after-deserialize one, so each is skipped in one direction.
    command.skipOnRead = skipOnRead;
    command.skipOnWrite = skipOnWrite;
    list.Push(command);
}
