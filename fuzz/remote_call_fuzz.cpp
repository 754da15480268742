// Fuzz target of the received arguments of remote calls: call streams from peers into
// RemoteCallArguments::ReadCallArgumentsAndInvoke on the fake script runtime, for methods of
// every supported parameter type (each struct, text, the scalars, an array of every element
// type, the info struct last, and a mix of them).
//
// Input: a selector byte that picks the method, then the argument bits as a peer sent them.
// Checked: nothing is read past the input or allocated beyond what it holds (the sanitizers,
// and every array the method gets is no longer than the input's bytes allow), a method runs
// only with a complete set of arguments, and what the call makes is dropped after it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/network/multiplayer/remote_call_arguments.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_wrapper.h"
#include "scripting/scripting_classes.h"
#include "serialize/class_transfer_registration.h"

namespace {

// Runs each input as one remote call against a fake script runtime that is built on the first
// input and then kept for the whole process. StartOnce builds the classes, eight test methods and
// one behaviour. Every test method has the same body, CheckArguments, which the fake calls with
// the arguments decoded from the stream. World is the state shared between the two sides: the
// target sets inputBytes and clears called before the invocation, and the body reads the first and
// sets the second. What a call made is dropped before the next input, so inputs do not build on
// each other.
struct World {
    ScriptFakeRuntime fake;
    std::vector<ScriptMethodPtr> methods;
    Behaviour* behaviour = nullptr;
    size_t inputBytes = 0;
    bool called = false;
};

ScriptClassPtr Struct(World& world, ScriptImagePtr image, const char* name, uint32_t bytes)
{
    ScriptFakeRuntime& fake = world.fake;
    const ScriptClassPtr klass = fake.AddClass(image, CoreScriptNamespaces::Engine, name, fake.CoreClass("ValueType"),
                                               ScriptFakeClassDeclaration{.isValueType = true, .valueSize = bytes});
    // The field count rounds up to whole 8-byte words: 4 bytes give one field, 12 give two and 24
    // give three. The exact size is declared separately through valueSize.
    for (uint32_t field = 0; field * 8 < bytes; ++field)
        fake.AddField(klass, ("word" + std::to_string(field)).c_str(), ScriptFakeRuntime::TypeOf(fake.CoreClass("Int64")));
    return klass;
}

// Every array argument must fit in the input: a count that lies is refused before it.
ScriptObjectPtr CheckArguments(World& world, ScriptMethodPtr method, void** arguments)
{
    // Set before the checks, so that the target can compare the fact of the call with the result
    // the reader returns.
    world.called = true;
    const uint32_t count = ScriptMethod::ParameterCount(method);
    for (uint32_t i = 0; i < count; ++i) {
        const ScriptTypePtr type = ScriptMethod::ParameterType(method, static_cast<int32_t>(i));
        if (ScriptType::Code(type) == 14)
            continue;  // a text that does not decode is null
        // Structs, scalars and arrays must always arrive with storage. A null here means the
        // method ran with an incomplete set of arguments.
        if (arguments[i] == nullptr)
            __builtin_trap();
        if (ScriptType::Code(type) == 29) {
            auto* array = static_cast<ScriptArrayPtr>(arguments[i]);
            const ScriptClassPtr element = GetScriptRuntimeApi().ArrayElementClass(ScriptType::Class(type));
            // The length is widened to size_t before the multiplication, so a huge count cannot
            // wrap to a small product. With 40 input bytes, three 12-byte elements (36) pass and
            // four (48) trap.
            if (static_cast<size_t>(ScriptArray::Length(array)) * ScriptClass::ArrayElementSize(element) > world.inputBytes)
                __builtin_trap();
        }
    }
    return nullptr;
}

World& StartOnce()
{
    // A function-local static runs the lambda on the first call only. The World is held by pointer
    // and never deleted, because the method bodies registered below keep that pointer and may be
    // called for as long as the process runs.
    static World* world = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterScriptingClasses();
        NetworkManager::RegisterClass();
        NetworkView::RegisterClass();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterScriptingClassTransfers();
        auto* made = new World();
        ScriptFakeRuntime& fake = made->fake;
        if (!fake.Install())
            __builtin_trap();
        const ScriptClassPtr root = fake.CoreClass("Object");
        const ScriptImagePtr engine = fake.AddImage("EngineCore");
        const auto engineClass = [&](const char* name, ScriptClassPtr parent) {
            return fake.AddClass(engine, CoreScriptNamespaces::Engine, name, parent);
        };
        const ScriptClassPtr engineObject = engineClass(CoreScriptClasses::EngineObjectBaseName, root);
        const ScriptClassPtr component = engineClass("Component", engineObject);
        const ScriptClassPtr behaviourClass = engineClass("Behaviour", component);
        const ScriptClassPtr behaviourBase = engineClass("ScriptBehaviour", behaviourClass);
        const ScriptClassPtr attribute = engineClass("RemoteCallAttribute", root);
        const ScriptClassPtr player = Struct(*made, engine, "NetworkPlayer", 4);
        const ScriptClassPtr viewId = Struct(*made, engine, "NetworkViewID", 12);
        const ScriptClassPtr vector = Struct(*made, engine, "Vector3f", 12);
        const ScriptClassPtr rotation = Struct(*made, engine, "Quaternionf", 16);
        const ScriptClassPtr info = Struct(*made, engine, "NetworkMessageInfo", 24);
        // The wrapper code is given the offset of the field just added to the base class. Receiver
        // descends from that class, so its instances carry the field too.
        SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(
            fake.AddField(engineObject, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")))));

        const ScriptImagePtr user = fake.AddImage("User");
        auto* core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        // The names and the images set next line up by position: engine at 0, a null image at 1
        // and user at 2.
        core->SetAssemblyNames({"EngineCore.dll", "", "User.dll"});
        core->Images() = {engine, nullptr, user};
        CoreScriptClasses::Build();
        core->RebuildNativeClassIndex();
        InstallScriptBridgeSlots();
        const ScriptClassPtr receiver = fake.AddClass(user, "Game", "Receiver", behaviourBase);
        const auto array = [](ScriptClassPtr element) { return ScriptArray::ClassOf(element, 1); };
        const ScriptClassPtr boolean = fake.CoreClass("Boolean"), byte = fake.CoreClass("Byte");
        const ScriptClassPtr integer = fake.CoreClass("Int32"), real = fake.CoreClass("Single");
        const ScriptClassPtr text = fake.CoreClass("String");
        // The position in this table is the method's index, which the selector byte picks.
        // Reordering or inserting rows changes which method an existing corpus input reaches.
        // Where info appears, it is the last parameter.
        const std::vector<std::vector<ScriptClassPtr>> signatures = {
            {boolean, integer, real, text, info},
            {player, viewId, vector, rotation},
            {text, text, text},
            {array(boolean), array(byte)},
            {array(integer), array(real), info},
            {array(player), array(viewId)},
            {array(vector), array(rotation)},
            {integer, array(byte), text, array(vector), viewId, info},
        };
        for (size_t i = 0; i < signatures.size(); ++i) {
            ScriptFakeMethodDeclaration declaration;
            for (ScriptClassPtr parameter : signatures[i])
                declaration.parameters.push_back(ScriptFakeRuntime::TypeOf(parameter));
            // The slot is made before the method exists, because the handle is known only once
            // AddMethod returns. The body therefore captures the index and looks the handle up
            // when called, and growth of the vector does not matter to it.
            made->methods.push_back(nullptr);
            const size_t index = i;
            declaration.body = [made, index](void*, void** arguments, ScriptObjectPtr*) {
                return CheckArguments(*made, made->methods[index], arguments);
            };
            const std::string name = "Call" + std::to_string(i);
            made->methods[i] = fake.AddMethod(receiver, name.c_str(), std::move(declaration));
            fake.AddAttribute(made->methods[i], attribute);
        }

        auto* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(
            static_cast<Component*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)));
        made->behaviour =
            static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(made->behaviour);
        made->behaviour->SetScriptFromClass(receiver, nullptr);
        // Start-up stops here if the script class gave no instance, rather than letting every
        // input run against a behaviour without one.
        if (made->behaviour->Instance() == nullptr)
            __builtin_trap();
        return made;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& world = StartOnce();
    // An empty input has no selector byte to read. It still passes through StartOnce first, so the
    // start-up runs even then.
    if (size == 0 || size > 16384)
        return 0;
    // Taken after start-up and before the read, so the later drop covers the objects made for this
    // call and leaves the behaviour's own instance alone.
    const size_t mark = world.fake.ObjectMark();
    // The modulo makes every byte value a valid choice: with eight methods, byte 10 picks index 2,
    // the one with three texts.
    ScriptMethodPtr method = world.methods[data[0] % world.methods.size()];
    PacketBitStream stream(data + 1, size - 1);
    // The selector byte does not count, so a 41-byte input allows 40 bytes of array data. Both
    // fields must be set before the invocation, since CheckArguments uses them during it.
    world.inputBytes = size - 1;
    world.called = false;
    RemoteCallInfo info;
    info.sender = 1;
    const bool ran = RemoteCallArguments::ReadCallArgumentsAndInvoke(*world.behaviour, method, stream, info);
    // Traps in both directions: success reported without the method running, and failure reported
    // after it ran. A refused stream leaves both false and passes.
    if (ran != world.called)
        __builtin_trap();
    world.fake.DropObjectsMadeSince(mark);
    // The fake keeps a log of every entry call: it would grow with every input.
    world.fake.ClearCalls();
    return 0;
}
