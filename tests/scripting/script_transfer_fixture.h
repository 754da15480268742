/*
 * Builds transfer command lists from fake classes and offers two ways to look at them: as text,
 * without running them, or as a log of the converters that ran. The converters are template
 * instances whose addresses identify their family, so the lookup tables that turn a command into
 * text have to name the same instances that the fixture registers. Converters and JSON kinds are
 * registered process-wide, so the fixture swaps them in for each test and puts the JSON kinds back
 * afterwards. Tests take the log after a run, which also empties it for the next one.
 */
#pragma once
// Test fixture: the core class record with the serialization-callback interface, a user image
// the script core has loaded, and test converters for every converter family. Each test
// converter logs "family:field" and the read converters of 32-bit integers store the field's
// offset into the field, so that a run shows which commands ran, in which order, and what a
// read produced.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "scripting/core_script_classes.h"
#include "scripting/json/script_json.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field.h"
#include "scripting/script_field_converters.h"
#include "scripting/script_field_node.h"
#include "scripting/script_transfer.h"
#include "tests/scripting/core_classes_fixture.h"

namespace script_transfer_test {

// Events in the order they were added. The mutex is needed because some tests run reads on two
// threads at once.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> events;

    void Add(std::string event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The returned vector is move-constructed before the guard releases the mutex, and that
        // leaves events empty, so an event is handed out once.
        return std::move(events);
    }
};

// A static local of an inline function is one object for the whole program, so converters and
// tests share the log whichever source file they are compiled in.
inline EventLog& Log()
{
    static EventLog log;
    return log;
}

enum class Family { Scalar, String, ValueType, NativeBacked, GuiStyle, Reference, Nested };

inline const char* FamilyName(Family family)
{
    switch (family) {
        case Family::Scalar: return "scalar";
        case Family::String: return "string";
        case Family::ValueType: return "value";
        case Family::NativeBacked: return "native";
        case Family::GuiStyle: return "style";
        case Family::Reference: return "reference";
        case Family::Nested: return "nested";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// Field converter of the test families. The family and the direction are template arguments, not
// data, so that each combination has its own address for FamilyOf to recognise.
template <Family F, bool Reads>
void Record(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    Log().Add(std::string(FamilyName(F)) + ":" + command.info.name);
    // Only code 8 is stored, as four bytes: a field at offset 16 then holds 16, which proves that
    // the command ran with the right address. Without a host object there is nowhere to store, and
    // the event is still logged.
    if (Reads && F == Family::Scalar && command.info.code == 8 && frame.host.object != nullptr) {
        const int32_t value = int32_t(command.info.offset);
        std::memcpy(frame.host.ValueAddress(command.info), &value, sizeof(value));
    }
    // Take hands back the nested commands and also moves the outer cursor past them. Without that
    // move the outer run would execute them again and a nested field would be logged twice.
    if (F == Family::Nested) {
        // Runs the nested class's commands on the same host: the test needs only their order.
        TransferCommandCursor nested = frame.cursor->Take(command.nestedCount);
        TransferCommandList::Run(nested, *frame.context, frame.host);
    }
}

// Element counterpart of Record. It never touches the array slot, and the "element-" prefix keeps
// its events apart from those of plain fields.
template <Family F>
void RecordElement(ScriptArraySlot&, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    Log().Add(std::string("element-") + FamilyName(F) + ":" + command.info.name);
    // The nested commands are skipped, not run, so the log shows the element converter but none of
    // the element class's fields.
    if (F == Family::Nested)
        frame.cursor->Take(command.nestedCount);
}

// Stands in as the array command for every kind. It logs the array field, then calls the element
// converter once with a default slot, whatever the array holds, so a run shows which element
// converter was chosen but nothing about element counts.
inline void Adapter(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    Log().Add(std::string("array:") + command.info.name);
    ScriptArraySlot slot;
    if (command.innerConverter != nullptr)
        command.innerConverter(slot, command, frame);
}

// Every kind but the remap kind, which families without references leave null.
template <Family F, bool WithRemap>
ScriptFieldConverterSet FieldSet()
{
    // The three read kinds share one instance, as do write and field tree, so a described list
    // tells families apart but not the kinds within each group.
    ScriptFieldConverterSet set;
    set.readNative = &Record<F, true>;
    set.readSwapped = &Record<F, true>;
    set.readByName = &Record<F, true>;
    set.write = &Record<F, false>;
    set.fieldTree = &Record<F, false>;
    // A family without a remap converter leaves no trace in a remap run: an integer field gives
    // "scalar:a" on a read and nothing on a remap.
    set.remap = WithRemap ? &Record<F, false> : nullptr;
    return set;
}

template <Family F, bool WithRemap>
ScriptElementConverterSet ElementSet()
{
    ScriptElementConverterSet set;
    set.readNative = set.readSwapped = set.readByName = set.write = set.fieldTree = &RecordElement<F>;
    set.remap = WithRemap ? &RecordElement<F> : nullptr;
    return set;
}

// What a list holds: "family:field" per command, nested commands with their commands in
// braces, array commands as "array(element family):field".
inline std::string FamilyOf(const ScriptFieldCommand& command)
{
    // A std::string must not be built from a null pointer, so a command without a name gets an
    // empty one.
    const std::string name = command.info.name != nullptr ? command.info.name : "";
    // Array commands all carry the same converter, so their family has to be read from the inner
    // converter. A null inner converter matches no element and ends as "array(?)".
    if (command.converter == &Adapter) {
        if (command.innerConverter == &RecordElement<Family::Nested>)
            return "array(nested):" + name;
        static const std::pair<ScriptElementConverter, const char*> elements[] = {
            {&RecordElement<Family::Scalar>, "scalar"},       {&RecordElement<Family::String>, "string"},
            {&RecordElement<Family::ValueType>, "value"},     {&RecordElement<Family::NativeBacked>, "native"},
            {&RecordElement<Family::GuiStyle>, "style"},      {&RecordElement<Family::Reference>, "reference"},
            {&ScriptFieldConverters::DoNothingElement, "none"}};
        for (const auto& [converter, family] : elements)
            if (command.innerConverter == converter)
                return std::string("array(") + family + "):" + name;
        return "array(?):" + name;
    }
    // Both callbacks use the same converters, so the skipOnRead flag is what separates them: the
    // one that reads skip is the callback before serialization.
    if (command.converter == &ScriptCallbackCommand::Read || command.converter == &ScriptCallbackCommand::Write ||
        command.converter == &ScriptCallbackCommand::FieldTree || command.converter == &ScriptCallbackCommand::Remap)
        return command.skipOnRead != 0 ? "before" : "after";
    // Read and write instances map to the same family, so equal fields give equal text whether the
    // list is for reading or writing.
    static const std::pair<ScriptFieldConverter, Family> fields[] = {
        {&Record<Family::Scalar, true>, Family::Scalar},       {&Record<Family::Scalar, false>, Family::Scalar},
        {&Record<Family::String, true>, Family::String},       {&Record<Family::String, false>, Family::String},
        {&Record<Family::ValueType, true>, Family::ValueType}, {&Record<Family::ValueType, false>, Family::ValueType},
        {&Record<Family::NativeBacked, true>, Family::NativeBacked},
        {&Record<Family::NativeBacked, false>, Family::NativeBacked},
        {&Record<Family::GuiStyle, true>, Family::GuiStyle},   {&Record<Family::GuiStyle, false>, Family::GuiStyle},
        {&Record<Family::Reference, true>, Family::Reference}, {&Record<Family::Reference, false>, Family::Reference},
        {&Record<Family::Nested, true>, Family::Nested},       {&Record<Family::Nested, false>, Family::Nested}};
    for (const auto& [converter, family] : fields)
        if (command.converter == converter)
            return std::string(FamilyName(family)) + ":" + name;
    if (command.converter == &ScriptFieldConverters::DoNothing)
        return "nothing:" + name;
    return "?:" + name;
}

// Writes the commands in list order, separated by spaces. The end pointer is exclusive, and an
// empty range gives an empty string.
inline std::string Describe(const ScriptFieldCommand* begin, const ScriptFieldCommand* end)
{
    std::string text;
    for (const ScriptFieldCommand* command = begin; command != end; ++command) {
        if (!text.empty())
            text += " ";
        text += FamilyOf(*command);
        // nestedCount covers all commands below this one, deeper levels included. For "inner" with
        // one nested command the recursion covers command + 1 alone and gives
        // "nested:inner{scalar:x}"; command is then set to that nested command, and the loop's
        // increment moves on to the next field of the outer class.
        if (command->nestedCount != 0) {
            const ScriptFieldCommand* nestedEnd = command + 1 + command->nestedCount;
            text += "{" + Describe(command + 1, nestedEnd) + "}";
            command = nestedEnd - 1;
        }
    }
    return text;
}

inline std::string Describe(const TransferCommandList& list) { return Describe(list.begin(), list.end()); }

}  // namespace script_transfer_test

// Common ground of the transfer tests. It adds the callback interface, a user image and one class
// for each class family to the core classes, and replaces the registered converters with the
// logging ones for the length of a test.
class ScriptTransferFixture : public CoreClassesFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the fake runtime, the engine image and the class map used
        // below come from it.
        CoreClassesFixture::SetUp();
        ScriptFakeClassDeclaration interfaceDeclaration;
        interfaceDeclaration.isInterface = true;
        callbackInterface = fake.AddClass(engineImage, CoreScriptNamespaces::Engine, "ISerializationNotified", nullptr,
                                          interfaceDeclaration);
        classes[std::string(CoreScriptNamespaces::Engine) + ".ISerializationNotified"] = callbackInterface;
        ScriptFakeMethodDeclaration instance;
        instance.isStatic = false;
        Build({{59, instance}, {61, instance}});
        // Fetched after Build and checked here, since tests use core3 without a check of their
        // own.
        core3 = CoreScriptClasses::Current();
        ASSERT_NE(core3, nullptr);
        userImage = fake.AddImage("UserScripts");
        core->Images().push_back(userImage);
        vector3 = fake.AddClass(engineImage, CoreScriptNamespaces::Engine, "Vector3", nullptr, ValueDeclaration());
        curve = fake.AddClass(engineImage, CoreScriptNamespaces::Engine, "Curve", nullptr);
        style = fake.AddClass(engineImage, CoreScriptNamespaces::Engine, "GuiStyle", nullptr);
        // Set once the three family classes exist, because the lookups registered below reach them
        // through this pointer.
        instance_ = this;
        // The start-up's module initialise added the JSON kinds' builders; these tests count
        // only their own.
        ScriptJson::UnregisterKinds();
        RegisterTestConverters();
        // The log outlives a test, so events left by an earlier one are dropped here.
        script_transfer_test::Log().Take();
    }
    void TearDown() override
    {
        // The converters go before instance_ is cleared, since the class lookups among them
        // dereference it.
        ScriptFieldConverters::Clear();
        // Puts back what SetUp took out, so that tests outside this fixture find the JSON kinds
        // registered.
        ScriptJson::RegisterKinds();
        instance_ = nullptr;
        CoreClassesFixture::TearDown();
    }

    static ScriptFakeClassDeclaration ValueDeclaration(uint32_t flags = 0)
    {
        ScriptFakeClassDeclaration declaration;
        declaration.isValueType = true;
        declaration.flags = flags;
        return declaration;
    }
    // For classes whose fields are to be stored inside the class that holds them, which gives
    // nested commands.
    static ScriptFakeClassDeclaration Serializable()
    {
        ScriptFakeClassDeclaration declaration;
        declaration.flags = ScriptMemberFlags::ClassSerializable;
        return declaration;
    }

    void RegisterTestConverters()
    {
        using namespace script_transfer_test;
        // All these codes share one converter set, so they describe alike as "scalar".
        for (int32_t code = 2; code <= 13; ++code)
            ScriptFieldConverters::SetScalar(code, FieldSet<Family::Scalar, false>(),
                                             ElementSet<Family::Scalar, false>());
        ScriptFieldConverters::SetString(FieldSet<Family::String, false>(), ElementSet<Family::String, false>());
        // References, nested classes, native-backed classes and styles are registered with a remap
        // converter; scalars, strings and value types are not.
        ScriptFieldConverters::SetReference(FieldSet<Family::Reference, true>(), ElementSet<Family::Reference, true>());
        ScriptFieldConverterSet adapters;
        adapters.readNative = adapters.readSwapped = adapters.readByName = adapters.write = adapters.fieldTree =
            adapters.remap = &Adapter;
        ScriptFieldConverters::SetArrayAdapters(adapters);
        ScriptFieldConverters::SetNested(FieldSet<Family::Nested, true>(), ElementSet<Family::Nested, true>());
        // The class is given as a lookup that captures nothing, so it returns the class of
        // whichever fixture is current when it is called.
        ScriptFieldConverters::AddClassFamily(ScriptClassConverterFamily::ValueType, [] { return instance_->vector3; },
                                              FieldSet<Family::ValueType, false>(),
                                              ElementSet<Family::ValueType, false>());
        ScriptFieldConverters::AddClassFamily(ScriptClassConverterFamily::NativeBacked,
                                              [] { return instance_->curve; }, FieldSet<Family::NativeBacked, true>(),
                                              ElementSet<Family::NativeBacked, true>());
        ScriptFieldConverters::AddClassFamily(ScriptClassConverterFamily::GuiStyle, [] { return instance_->style; },
                                              FieldSet<Family::GuiStyle, true>(), ElementSet<Family::GuiStyle, true>());
    }

    ScriptClassPtr UserClass(const char* name, ScriptClassPtr parent = nullptr,
                             const ScriptFakeClassDeclaration& declaration = {})
    {
        return fake.AddClass(userImage, "Game", name, parent, declaration);
    }
    ScriptTypePtr TypeOf(ScriptClassPtr klass) { return ScriptFakeRuntime::TypeOf(klass); }
    ScriptTypePtr ArrayOf(ScriptClassPtr element) { return TypeOf(ScriptArray::ClassOf(element, 1)); }
    // A generic list instantiation of the core library over the element class.
    ScriptClassPtr ListOf(ScriptClassPtr element)
    {
        ScriptClassPtr list = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", ScriptClass::CoreListClassName,
                                            nullptr);
        // The class name is the same for every element class, so the type of the items array is
        // the only place where the element class appears.
        fake.AddField(list, "_version", intType, 1);
        fake.AddField(list, "_items", ArrayOf(element), 1);
        fake.AddField(list, "_size", intType, 1);
        return list;
    }

    // Builds a list directly, without class info or a table, and returns its text. The depth flag
    // starts at zero on each call and its result is dropped.
    std::string Built(ScriptClassPtr klass, ScriptTransferKind kind)
    {
        TransferCommandList list;
        uint8_t reported = 0;
        ScriptTransferTable::BuildList(klass, kind, list, reported);
        return script_transfer_test::Describe(list);
    }

    // A class implementing the callback interface whose callbacks log "before" and "after".
    ScriptClassPtr NotifiedClass(const char* name)
    {
        ScriptClassPtr klass = UserClass(name);
        fake.AddInterface(klass, callbackInterface);
        ScriptFakeMethodDeclaration before;
        // The bodies ignore the object and leave the exception argument alone, which makes the
        // call a success.
        before.body = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            script_transfer_test::Log().Add("before");
            return nullptr;
        };
        ScriptFakeMethodDeclaration after;
        after.body = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            script_transfer_test::Log().Add("after");
            return nullptr;
        };
        fake.AddMethod(klass, "OnBeforeSerialize", before);
        fake.AddMethod(klass, "OnAfterDeserialize", after);
        return klass;
    }

    // A single pointer is enough because the tests of one process run one after another. It is
    // null outside a test.
    static inline ScriptTransferFixture* instance_ = nullptr;
    const CoreScriptClasses* core3 = nullptr;
    ScriptClassPtr callbackInterface = nullptr;
    ScriptImagePtr userImage = nullptr;
    ScriptClassPtr vector3 = nullptr;
    ScriptClassPtr curve = nullptr;
    ScriptClassPtr style = nullptr;
};
