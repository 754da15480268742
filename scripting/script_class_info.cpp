/*
 * Builds the record that tells the behaviour host which method of a script class answers each
 * fixed slot and each native message. Creation first classifies the class; a usable one then has
 * its methods collected along the base chain, reduced to one per name, tested for their signature
 * and copied into a single table, with the fixed slots first and the messages after them. A method
 * that fails its test leaves its entry empty, usually with an error that names the asking owner.
 * The slot definitions and the attribute hook are process-wide and are read while a record is
 * built, so a change reaches only records built later. The core script classes have to be loaded
 * before that, because the status and the signature tests compare against them.
 */
#include "scripting/script_class_info.h"

#include <cstring>
#include <map>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/stl_allocator.h"
#include "core/text/format_string.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/non_object_types.h"
#include "objects/type_registry.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_class_query.h"
#include "scripting/script_core.h"
#include "scripting/script_native_type.h"

namespace {

// ===== Fixed slots =====

struct FixedSlot {
    // Matched byte for byte against the script's method names. A null name leaves the slot
    // unfilled in every table built from then on.
    const char* name;
    // Decides alone whether the found method is accepted. Null selects the default rule: no
    // parameters, and a coroutine only in the two start slots.
    ScriptClassInfo::SlotChecker checker;
};

// The core class words the built-in checkers expect, and the fixed list separator of their
// reports.
constexpr int32_t EventArgumentWord = 51;
// Shared by two checks: the second parameter of an event method and both parameters of the image
// effect method. Changing it affects both.
constexpr int32_t EventSourceWord = 55;
constexpr int32_t PeerArgumentWord = 63;
constexpr const char* ExpectedClassSeparator = ", ";
// The method attribute whose methods the attribute hook hears about.
constexpr int32_t HookedAttributeWord = 120;

// The slot table below takes the addresses of these checkers, so they are declared ahead of their
// definitions.
ScriptMethodHandle CheckEventArguments(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                       const NativeObject* owner);
ScriptMethodHandle CheckPeerArgument(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                     const NativeObject* owner);
ScriptMethodHandle CheckImageEffect(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                    const NativeObject* owner);
ScriptMethodHandle CheckAudioFilter(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                    const NativeObject* owner);

// The behaviour host calls the slots by number; the names are the script methods behind them.
FixedSlot fixedSlots[ScriptClassInfo::FixedSlotCount] = {
    {"Update", nullptr},                            // 0
    {"LateUpdate", nullptr},                        // 1
    {"FixedUpdate", nullptr},                       // 2
    {"Awake", nullptr},                             // 3
    {"OnBeforeAwake", nullptr},                     // 4
    {"OnValidate", nullptr},                        // 5
    {"Reset", nullptr},                             // 6
    {"OnRenderObject", nullptr},                    // 7
    {"OnEnable", nullptr},                          // 8
    {"OnDisable", nullptr},                         // 9
    {"OnAfterDisable", nullptr},                    // 10
    {"Start", nullptr},                             // 11
    {"OnBeforeStart", nullptr},                     // 12
    {"OnRenderImage", &CheckImageEffect},           // 13
    {"OnPreRender", nullptr},                       // 14
    {"OnGUI", nullptr},                             // 15
    {"OnDrawGizmos", nullptr},                      // 16
    {"OnDrawGizmosSelected", nullptr},              // 17
    {"OnPostRender", nullptr},                      // 18
    {"OnDestroy", nullptr},                         // 19
    {"OnAudioFilterRead", &CheckAudioFilter},       // 20
    {"OnAfterLoad", nullptr},                       // 21
    {"OnPeerEvent", &CheckEventArguments},          // 22
    {"OnPeerInstantiated", &CheckPeerArgument},     // 23
    {"OnWillDestroy", nullptr},                     // 24
    {"OnBeforeReload", nullptr},                    // 25
    {"OnAfterReload", nullptr},                     // 26
    {"OnBeforeSave", nullptr},                      // 27
    {"OnAfterRestore", nullptr},                    // 28
};

// Coroutines are accepted in the start slots, and passed over silently where the host never
// starts one (validation and reset).
constexpr int32_t StartSlot = 11;
constexpr int32_t BeforeStartSlot = 12;
constexpr int32_t ValidateSlot = 5;
constexpr int32_t ResetSlot = 6;

// Null means nobody listens, and the search for attributed methods is skipped entirely.
ScriptClassInfo::MethodAttributeHook methodAttributeHook = nullptr;

// ===== Reports =====

// Errors and warnings about a class's methods name the owner that asked as context object and
// carry the script core's instance id.
constexpr uint32_t MethodErrorMode = 0x804;
constexpr uint32_t MethodWarningMode = ReportMode::Warning;

// The message scripts should no longer receive, and what replaces it.
constexpr const char* DeprecatedMessageName = "OnLevelLoaded";
constexpr const char* DeprecatedMessageReplacement = "the scene events' SceneLoaded";

// The owner serves only as context: a null owner reports instance id 0, and so does a missing
// script core. File and line are those of this helper, so reports can be told apart only by their
// text.
void ReportForOwner(const CoreString& text, uint32_t mode, const NativeObject* owner)
{
    const ScriptCore* core = ScriptCore::Get();
    Report(text.c_str(), 0, __FILE__, __LINE__, mode, owner != nullptr ? owner->GetInstanceId() : 0,
           core != nullptr ? static_cast<uint32_t>(core->GetInstanceId()) : 0, 0);
}

// Gives an empty string for a null class, so the result can always be passed to a %s format.
const char* ClassNameOf(ScriptClassPtr klass)
{
    return klass != nullptr ? ScriptClass::Name(klass) : "";
}

// Unlike ClassNameOf, this makes a null class visible, so a list of expected classes shows which
// entry could not be resolved.
const char* ClassNameOrNull(ScriptClassPtr klass)
{
    return klass != nullptr ? ScriptClass::Name(klass) : "(missing)";
}

// Returns null when the runtime gives no type for the index. Callers have to test for that before
// comparing, since an expected class can be null as well.
ScriptClassPtr ParameterClass(const ScriptMethodHandle& method, int32_t index)
{
    ScriptTypePtr type = ScriptMethod::ParameterType(method.method, index);
    return type != nullptr ? ScriptType::Class(type) : nullptr;
}

// Null without a script core. The comparisons against it first require a non-null parameter class,
// otherwise an unresolved parameter would equal an absent root and be accepted.
ScriptClassPtr RootObjectClass()
{
    const ScriptCore* core = ScriptCore::Get();
    return core != nullptr ? core->CommonClasses().RootObject() : nullptr;
}

// ===== Built-in checkers =====

ScriptMethodHandle CheckEventArguments(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                       const NativeObject* owner)
{
    // The class record is read at each check rather than kept in a static, so the classes of an
    // earlier assembly load are not compared after a reload.
    const CoreScriptClasses& core = ScriptCore::CoreClasses();
    const ScriptClassPtr one[] = {core.Class(EventArgumentWord)};
    const ScriptClassPtr two[] = {core.Class(EventArgumentWord), core.Class(EventSourceWord)};
    // Only a count of exactly 1 selects the short form. A method with 0 or 3 parameters is
    // measured against the two-class list, fails the count test there and is reported as having to
    // take 2 parameters.
    if (ScriptMethod::ParameterCount(method.method) == 1)
        return ScriptMethod::CheckParameters(method, klass, owner, one);
    return ScriptMethod::CheckParameters(method, klass, owner, two);
}

ScriptMethodHandle CheckPeerArgument(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                     const NativeObject* owner)
{
    const ScriptClassPtr expected[] = {ScriptCore::CoreClasses().Class(PeerArgumentWord)};
    return ScriptMethod::CheckParameters(method, klass, owner, expected);
}

ScriptMethodHandle CheckImageEffect(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                    const NativeObject* owner)
{
    // The same class is expected for both parameters, so one lookup serves the two positions.
    const ScriptClassPtr source = ScriptCore::CoreClasses().Class(EventSourceWord);
    return ScriptMethod::CheckParameters(method, klass, owner, source, source);
}

ScriptMethodHandle CheckAudioFilter(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                    const NativeObject* owner)
{
    // The float array and integer classes come from the common table of the core instance, not
    // from the core class record. Without an instance the slot stays empty and nothing is
    // reported.
    const ScriptCore* core = ScriptCore::Get();
    if (core == nullptr)
        return ScriptMethodHandle{};
    return ScriptMethod::CheckParameters(method, klass, owner, core->CommonClasses().FloatArray(),
                                         core->CommonClasses().Int32());
}

// ===== The method map =====

struct NameLess {
    // The keys are bare pointers, so without this comparison the map would order and find them by
    // address, and a lookup with another copy of the same name would fail.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
using MethodMap = std::map<const char*, ScriptMethodHandle, NameLess,
                           StlAllocator<std::pair<const char* const, ScriptMethodHandle>, LabelTempThread>>;
using MethodList = std::vector<ScriptMethodHandle>;

// The methods of the class and of each base, most derived first, up to and including the
// engine object base (the whole chain when the class does not derive from it).
void CollectMethods(ScriptClassPtr klass, MethodList& out)
{
    // When the base class is not loaded this is null, which never equals a class in the walk, so
    // the loop runs to the end of the chain.
    const ScriptClassPtr stop = ScriptCore::CoreClasses().EngineObjectBase();
    for (ScriptClassPtr walk = klass; walk != nullptr; walk = ScriptClass::Parent(walk)) {
        // Appending before the stop test is what includes the base's own methods. The order of the
        // list matters: BuildMethodMap resolves overrides by position alone.
        ScriptClass::Methods(walk, out);
        if (walk == stop)
            break;
    }
}

// The first collected method of a name wins: the most derived one, and within one class the
// first in the runtime's order. strcmp orders bytes as unsigned.
void BuildMethodMap(const MethodList& methods, MethodMap& out)
{
    for (const ScriptMethodHandle& method : methods) {
        // The map keeps this pointer and copies no text, so it must not outlive the runtime's
        // method names. Here it is a local of FillMethodTable.
        const char* name = ScriptMethod::Name(method.method);
        if (name != nullptr)
            out.try_emplace(name, method);
    }
}

// The returned pointer refers into the map and is valid only while the map lives; callers copy the
// handle out of it.
const ScriptMethodHandle* Find(const MethodMap& map, const char* name)
{
    const auto found = map.find(name);
    return found != map.end() ? &found->second : nullptr;
}

// ===== Message methods =====

// The payload type whose messages any one-parameter method accepts: animation events, which
// the script side converts for the receiving method.
const TypeRecord* AnyParameterType()
{
    return GetNonObjectTypeRecord(NonObjectTypeId::First + 8);
}

bool NativeParameterFits(const TypeRecord& type, ScriptClassPtr parameter)
{
    // For object types the test runs from the payload to the parameter: the message's type must
    // derive from the native type behind the parameter class. A method may thus declare a base of
    // what is sent, but not a more derived type. A type without a class index cannot be placed in
    // the hierarchy and does not fit.
    if (type.persistentId < NonObjectTypeId::First) {
        const TypeRecord* found = ScriptClass::FindNativeType(parameter);
        return found != nullptr && type.HasClassIndex() && TypeRegistry::IsDerivedFrom(type.classIndex, *found);
    }
    // Other payload types have no hierarchy to search, so only the very same type record is
    // accepted.
    const ScriptCore* core = ScriptCore::Get();
    return core != nullptr && core->NativeTypeOfClass(parameter) == &type;
}

// Tests one found method against one message. A refusal always reports its reason, so the caller
// only has to leave the entry empty.
bool MessageMethodFits(const ScriptMethodHandle& method, const MessageDescriptor& message, ScriptClassPtr klass,
                       const NativeObject* owner)
{
    const uint32_t count = ScriptMethod::ParameterCount(method.method);
    // Used only for the report texts. The script class name is preferred, as it is the one a
    // script writer would declare; the native type name stands in for it.
    const char* expected = message.scriptArgumentClassName != nullptr ? message.scriptArgumentClassName
                           : message.parameterType != nullptr         ? message.parameterType->name
                                                                      : nullptr;
    if (count > 1) {
        ReportForOwner(FormatString("Script message %s of %s must take no parameter or one (%s)", message.name,
                                    ClassNameOf(klass), expected != nullptr ? expected : "none"),
                       MethodErrorMode, owner);
        return false;
    }
    // A method may always ignore the payload, whatever the message carries.
    if (count == 0)
        return true;
    // From here on the method has exactly one parameter. This refusal also guards the later
    // dereference of parameterType.
    if (message.parameterType == nullptr) {
        ReportForOwner(FormatString("Script message %s of %s takes no parameter", message.name, ClassNameOf(klass)),
                       MethodErrorMode, owner);
        return false;
    }
    // The tests that follow are alternatives, and the first that holds accepts the method. A null
    // parameter class fails the class comparisons and can pass only through the any-parameter
    // payload type.
    const ScriptClassPtr parameter = ParameterClass(method, 0);
    if (message.scriptArgumentClassName != nullptr && parameter != nullptr) {
        // The class is looked up by name in the image that holds the engine object base, so a
        // script's own class of the same name in another image does not match.
        const ScriptImagePtr engineImage = ScriptClass::Image(ScriptCore::CoreClasses().EngineObjectBase());
        const ScriptClassPtr named =
            engineImage != nullptr
                ? ScriptImage::FindClass(engineImage, CoreScriptNamespaces::Engine, message.scriptArgumentClassName)
                : nullptr;
        // This is identity, not derivation: a base of the named class has to be accepted by one of
        // the later tests.
        if (named != nullptr && parameter == named)
            return true;
    }
    // A parameter of the root object class can receive any payload.
    if (parameter != nullptr && parameter == RootObjectClass())
        return true;
    if (parameter != nullptr && NativeParameterFits(*message.parameterType, parameter))
        return true;
    // Comes last and does not look at the parameter class, so it also accepts one that could not
    // be resolved.
    if (message.parameterType == AnyParameterType())
        return true;
    ReportForOwner(FormatString("Script message %s of %s must take a parameter of type %s", message.name,
                                ClassNameOf(klass), expected != nullptr ? expected : "none"),
                   MethodErrorMode, owner);
    return false;
}

// ===== Filling =====

void FillFixedSlot(ScriptClassInfo& info, int32_t slot, const ScriptMethodHandle& method, const NativeObject* owner)
{
    // Expects slot to be within the fixed range and the table to be sized and cleared already. The
    // refusals below return without writing, which leaves the empty handle in place.
    const FixedSlot& fixed = fixedSlots[slot];
    if (fixed.checker != nullptr) {
        // The checker's answer is stored as it is, so an empty handle means refused. The parameter
        // and coroutine rules below are not applied to such a slot.
        info.methods[slot] = fixed.checker(method, info.klass, owner);
        return;
    }
    if (ScriptMethod::ParameterCount(method.method) != 0) {
        ReportForOwner(FormatString("Script method %s.%s must take no parameters", ClassNameOf(info.klass), fixed.name),
                       MethodErrorMode, owner);
        return;
    }
    if (ScriptMethod::IsCoroutine(method.method)) {
        // For example, a coroutine named Reset leaves slot 6 empty without a report, one named
        // Start is stored in slot 11, and one named Update is reported and slot 0 stays empty.
        if (slot == ValidateSlot || slot == ResetSlot)
            return;
        if (slot != StartSlot && slot != BeforeStartSlot) {
            ReportForOwner(
                FormatString("Script method %s.%s cannot be a coroutine", ClassNameOf(info.klass), fixed.name),
                MethodErrorMode, owner);
            return;
        }
    }
    info.methods[slot] = method;
}

void FillMethodTable(ScriptClassInfo& info, const NativeObject* owner)
{
    const MessageTable& messages = MessageTable::Get();
    // The message count is taken once, here. A message registered after this record was built has
    // no entry in its table, so an index has to be checked against the table's size.
    const int32_t messageCount = messages.MessageCount();
    if (!info.methods.Resize(static_cast<uint32_t>(ScriptClassInfo::FixedSlotCount + messageCount)))
        return;
    // Entries are written only for methods that are found and fit, so the whole table is emptied
    // first. An empty handle is how a caller recognises that the class does not answer.
    for (ScriptMethodHandle& slot : info.methods)
        slot = ScriptMethodHandle{};

    MethodList collected;
    CollectMethods(info.klass, collected);
    MethodMap map;
    // Only one method per name survives. If a derived class declares Update with a parameter and
    // its base declares a valid Update, the derived one is found and refused, and the base's
    // method is not tried in its place.
    BuildMethodMap(collected, map);

    for (int32_t slot = 0; slot < ScriptClassInfo::FixedSlotCount; ++slot) {
        if (fixedSlots[slot].name == nullptr)
            continue;
        if (const ScriptMethodHandle* method = Find(map, fixedSlots[slot].name))
            FillFixedSlot(info, slot, *method, owner);
    }
    for (int32_t id = 0; id < messageCount; ++id) {
        const MessageDescriptor message = messages.GetMessage(id);
        // A skipped message still keeps its entry, empty, so that ids and table positions stay
        // aligned.
        if (!message.HasFlag(MessageFlag::DefaultHandler) || message.name == nullptr)
            continue;
        const ScriptMethodHandle* method = Find(map, message.name);
        if (method == nullptr)
            continue;
        // This is only a warning: the method still goes through the check below and is stored if
        // it fits.
        if (std::strcmp(message.name, DeprecatedMessageName) == 0)
            ReportForOwner(FormatString("%s.%s is no longer sent; use %s", ClassNameOf(info.klass), message.name,
                                        DeprecatedMessageReplacement),
                           MethodWarningMode, owner);
        // Message id 3 lands at FixedSlotCount + 3. The host depends on this offset, so messages
        // must not be packed more tightly.
        if (MessageMethodFits(*method, message, info.klass, owner))
            info.methods[ScriptClassInfo::FixedSlotCount + id] = *method;
    }
}

// The order of the tests decides which status a class gets when several apply: an abstract generic
// class is reported as Abstract, not as Refused.
int32_t ComputeStatus(ScriptClassPtr klass)
{
    if (klass == nullptr)
        return ScriptClassStatus::NoClass;
    if (ScriptClass::IsAbstract(klass))
        return ScriptClassStatus::Abstract;
    if (ScriptClass::IsGeneric(klass) || ScriptClass::IsDelegate(klass))
        return ScriptClassStatus::Refused;
    const CoreScriptClasses& core = ScriptCore::CoreClasses();
    // A base class that is not loaded is skipped rather than matched. With neither base available,
    // every class that reaches this point ends as NoBase.
    if (core.BehaviourBase() != nullptr && ScriptClass::DerivesFrom(klass, core.BehaviourBase()))
        return ScriptClassStatus::Behaviour;
    if (core.SecondScriptBase() != nullptr && ScriptClass::DerivesFrom(klass, core.SecondScriptBase()))
        return ScriptClassStatus::SecondBase;
    return ScriptClassStatus::NoBase;
}

void RunMethodAttributeHook(ScriptClassPtr klass)
{
    // Tested before collecting, so the walk along the base chain costs nothing while no hook is
    // set.
    if (methodAttributeHook == nullptr)
        return;
    const ScriptClassPtr attribute = ScriptCore::CoreClasses().Class(HookedAttributeWord);
    if (attribute == nullptr)
        return;
    MethodList collected;
    CollectMethods(klass, collected);
    // Goes through the full list, not the map with one method per name. If a method and the base
    // method it overrides both carry the attribute, the hook hears the same name twice.
    for (const ScriptMethodHandle& method : collected) {
        if (ScriptMethod::HasAttribute(method.method, attribute))
            methodAttributeHook(ScriptMethod::Name(method.method));
    }
}

}  // namespace

// ===== ScriptClassInfo =====

ScriptClassInfo* ScriptClassInfo::Create(ScriptClassPtr klass, const NativeObject* owner, int32_t executionOrder)
{
    // The record is handed to the caller, and no step here enters it into the core's lookup. Even
    // a null class yields a record, with status NoClass, so the status has to be tested before
    // use.
    ScriptClassInfo* info = NewLabelled<ScriptClassInfo>(Label76, klass, executionOrder);
    info->status = ComputeStatus(klass);
    // A class that cannot be used keeps an empty table and no traits: nothing ever calls it.
    if (!IsValidStatus(info->status))
        return info;
    FillMethodTable(*info, owner);
    RunMethodAttributeHook(klass);
    // Zero means that no order was given. An order of 50 from the caller is kept, while 0 is
    // replaced by the query object's default for the class, or stays 0 when there is no query
    // object.
    if (info->executionOrder == 0) {
        if (const ScriptClassQuery* query = ScriptClassQuery::Get())
            info->executionOrder = query->DefaultExecutionOrder(klass);
    }
    const CoreScriptClasses& core = ScriptCore::CoreClasses();
    // Trait A asks for derivation from a class, trait B for an attribute on the class. Both are 0
    // when the core class they need is not loaded.
    info->traitA = core.TraitAClass() != nullptr && ScriptClass::DerivesFrom(klass, core.TraitAClass()) ? 1 : 0;
    info->traitB = core.TraitBAttribute() != nullptr && ScriptClass::HasAttribute(klass, core.TraitBAttribute()) ? 1 : 0;
    return info;
}

// An existing record is returned without checking the class again, so method errors are reported
// only when the record is created and name the owner that asked first.
ScriptClassInfo* ScriptClassInfo::GetOrCreate(ScriptClassPtr klass, uint8_t flag, const NativeObject* owner,
                                              int32_t executionOrder)
{
    (void)flag;
    if (const ScriptCore* core = ScriptCore::Get()) {
        if (ScriptClassInfo* found = core->FindClassInfo(klass)) {
            // An order of 0 leaves the stored one alone: after a call with 50, a later call with 0
            // still finds 50. A non-zero order changes the shared record for everyone who uses it.
            if (executionOrder != 0)
                found->executionOrder = executionOrder;
            return found;
        }
    }
    // Reached when the core has no record for the class and also when there is no core at all. In
    // the second case each call makes a new record.
    return Create(klass, owner, executionOrder);
}

// Also covers statuses that ComputeStatus does not return, such as NotComputed and the two
// MessageOnly values. A status without a text, Behaviour for instance, gives an empty string.
CoreString ScriptClassInfo::StatusMessage(int32_t status, const char* className)
{
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unnamed";
    switch (status) {
    case ScriptClassStatus::NoClass:
        return CoreString("The script class cannot be found. Check that the script compiles and that its file "
                          "name matches its class name.");
    case ScriptClassStatus::Refused:
        return FormatString("The script class %s is a kind of class the engine cannot host.", name);
    case ScriptClassStatus::MessageOnly5:
        return FormatString("The script class %s cannot be added here.", name);
    case ScriptClassStatus::Abstract:
        return FormatString("The script class %s is abstract and cannot be instantiated.", name);
    case ScriptClassStatus::MessageOnly3:
        return FormatString("The script class %s is generic and cannot be instantiated.", name);
    case ScriptClassStatus::NoBase:
        return FormatString("The script class %s derives from neither the behaviour nor the asset script base.",
                            name);
    case ScriptClassStatus::NotComputed:
        return FormatString("The script class %s has not been checked yet.", name);
    default:
        return CoreString();
    }
}

void ScriptClassInfo::SetSlot(int32_t slot, SlotChecker checker, const char* name)
{
    if (slot < 0 || slot >= FixedSlotCount)
        return;
    // Only the name pointer is stored, so the text has to live as long as the slot uses it. Name
    // and checker are replaced together: passing a null checker brings back the default rule.
    fixedSlots[slot] = FixedSlot{name, checker};
}

void ScriptClassInfo::GetSlot(int32_t slot, SlotChecker& checker, const char*& name)
{
    // Outside the range both outputs are set to null, so the caller never reads stale values.
    const bool inside = slot >= 0 && slot < FixedSlotCount;
    checker = inside ? fixedSlots[slot].checker : nullptr;
    name = inside ? fixedSlots[slot].name : nullptr;
}

void ScriptClassInfo::SetMethodAttributeHook(MethodAttributeHook hook)
{
    methodAttributeHook = hook;
}

// ===== Script methods =====

bool ScriptMethod::IsCoroutine(ScriptMethodPtr method)
{
    const ScriptCore* core = ScriptCore::Get();
    // Without the enumerator class nothing can be recognised as a coroutine, and FillFixedSlot
    // then stores such a method like any other.
    if (method == nullptr || core == nullptr || core->CommonClasses().Enumerator() == nullptr)
        return false;
    ScriptTypePtr type = ScriptMethod::ReturnType(method);
    // Only a return type that is exactly the enumerator class counts; a method declared to return
    // a class derived from it is not treated as a coroutine.
    return type != nullptr && ScriptType::Class(type) == core->CommonClasses().Enumerator();
}

ScriptMethodHandle ScriptMethod::CheckParameters(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                                 const NativeObject* owner, std::span<const ScriptClassPtr> expected)
{
    const char* methodName = ScriptMethod::Name(method.method);
    const uint32_t count = ScriptMethod::ParameterCount(method.method);
    // The counts must be equal before the loop, which indexes expected by the method's own
    // parameter number.
    if (count != expected.size()) {
        ReportForOwner(FormatString("Script method %s.%s must take %u parameters", ClassNameOf(klass), methodName,
                                    static_cast<uint32_t>(expected.size())),
                       MethodErrorMode, owner);
        return ScriptMethodHandle{};
    }
    const ScriptClassPtr root = RootObjectClass();
    for (uint32_t index = 0; index < count; ++index) {
        const ScriptClassPtr parameter = ParameterClass(method, static_cast<int32_t>(index));
        // The derivation test runs from the expected class to the declared one, so a parameter may
        // be a base of what will be passed. An expected class that is null can be met only by a
        // parameter of the root object class.
        const bool fits = parameter != nullptr && (parameter == root || (expected[index] != nullptr &&
                                                                         ScriptClass::DerivesFrom(expected[index], parameter)));
        if (fits)
            continue;
        // Built only on failure, and it lists every expected class, not just the one that did not
        // match. The return below ends the check at the first mismatch, so a method gets one
        // report at most.
        CoreString list;
        for (const ScriptClassPtr klassExpected : expected) {
            if (!list.empty())
                list += ExpectedClassSeparator;
            list += ClassNameOrNull(klassExpected);
        }
        ReportForOwner(FormatString("Script method %s.%s has the wrong parameters: expected (%s)", ClassNameOf(klass),
                                    methodName, list.c_str()),
                       MethodErrorMode, owner);
        return ScriptMethodHandle{};
    }
    // Returning the handle itself lets a checker pass this result straight on as the slot's
    // content.
    return method;
}
