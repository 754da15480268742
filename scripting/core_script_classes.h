#pragma once
// CoreScriptClasses: the fixed classes and methods of the engine's core script assembly that
// native code needs (base classes to test derivation against, what coroutines yield,
// attribute classes, and the script methods the engine calls), looked up once by namespace
// and name after every assembly load and read by everyone through ScriptCore::CoreClasses.
//
// The record is 143 words (label 76, 16-byte alignment): 71 class words and 36 method
// handles of two words each, in a fixed order. Each entry is looked up on its own, in word
// order; a reported entry that is missing gives one error, a silent one is simply null
// (classes a build may lack). The record never changes between builds: a rebuild makes a new
// one and a drop frees it, so a reader holds no entry across an assembly load.
//
// Threads: built and dropped on the main thread; read from any thread that runs script code
// between builds.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"

// The namespaces of the core assembly's classes: the engine namespace and six further ones.
namespace CoreScriptNamespaces {
constexpr const char* Engine = "Engine.Core";  // objects/component_adding.h's EngineScriptNamespace
constexpr const char* Rendering = "Engine.Core.Rendering";
constexpr const char* Interface = "Engine.Core.Interface";
constexpr const char* Physics = "Engine.Core.Physics";
constexpr const char* Scenes = "Engine.Core.Scenes";
constexpr const char* Animation = "Engine.Core.Animation";
constexpr const char* Internal = "Engine.Core.Internal";
// The order in which ScriptCore::FindEngineClass tries the namespaces for a native class.
constexpr int32_t EngineClassNamespaceCount = 6;
constexpr const char* EngineClassNamespaces[EngineClassNamespaceCount] = {Engine,  Rendering, Interface,
                                                                          Physics, Scenes,    Animation};
}  // namespace CoreScriptNamespaces

struct alignas(16) CoreScriptClasses {
    static constexpr int32_t WordCount = 143;
    static constexpr int32_t ClassEntryCount = 71;
    static constexpr int32_t MethodEntryCount = 36;

    // The engine object base class, by name: the native-class index is built against it.
    static constexpr const char* EngineObjectBaseName = "EngineObject";

    // Class words hold the class; a method's two words hold the method and its instance
    // flag. Null (zero) for an entry that was not found.
    uintptr_t words[WordCount] = {};

    ScriptClassPtr Class(int32_t word) const { return reinterpret_cast<ScriptClassPtr>(words[word]); }
    ScriptMethodHandle Method(int32_t firstWord) const
    {
        return ScriptMethodHandle{reinterpret_cast<ScriptMethodPtr>(words[firstWord]),
                                  static_cast<uint8_t>(words[firstWord + 1])};
    }
    void SetClass(int32_t word, ScriptClassPtr klass) { words[word] = reinterpret_cast<uintptr_t>(klass); }
    void SetMethod(int32_t firstWord, const ScriptMethodHandle& method)
    {
        words[firstWord] = reinterpret_cast<uintptr_t>(method.method);
        words[firstWord + 1] = method.isInstance;
    }

    // ---- Entries with a fixed role -------------------------------------------------------
    // (message, stack trace, log kind, logged on the main thread): Application's log callback.
    ScriptMethodHandle LogHandlerMethod() const { return Method(4); }
    // Coroutines wait on an asynchronous operation until it is done.
    ScriptClassPtr AsyncOperation() const { return Class(9); }
    // Class queries, each taking a reflection type object.
    ScriptMethodHandle ClassQueryBegin() const { return Method(10); }
    ScriptMethodHandle ClassQueryDefaultExecutionOrder() const { return Method(12); }
    ScriptMethodHandle ClassQueryTypeQuery() const { return Method(14); }
    ScriptMethodHandle ClassQueryObjectQuery() const { return Method(16); }
    // State-machine behaviours of a class derived from it are shared by every controller that
    // plays their asset instead of copied for each.
    ScriptClassPtr SharedStateMachineBehaviour() const { return Class(21); }
    // The base of components (queries by script type).
    ScriptClassPtr ComponentBase() const { return Class(33); }
    // Coroutine objects hold their coroutine record in their first field.
    ScriptClassPtr CoroutineClass() const { return Class(34); }
    ScriptClassPtr ImageEffectOpaqueAttribute() const { return Class(56); }
    ScriptClassPtr ImageEffectLinearAttribute() const { return Class(57); }
    ScriptClassPtr SerializationCallbackInterface() const { return Class(58); }
    ScriptMethodHandle AfterDeserializeMethod() const { return Method(59); }
    ScriptMethodHandle BeforeSerializeMethod() const { return Method(61); }
    // A script class derived from it is a behaviour script (status 0); the field walk stops
    // at it.
    ScriptClassPtr BehaviourBase() const { return Class(68); }
    // Wrappers of native objects derive from it; its image is the common table's word 0.
    ScriptClassPtr EngineObjectBase() const { return Class(72); }
    // The class a playback node without a script object answers as its own.
    ScriptClassPtr DefaultPlaybackNode() const { return Class(101); }
    // The anchored transform's notification, with the transform's wrapper.
    ScriptMethodHandle AnchoredTransformNotification() const { return Method(79); }
    // The cameras' static callbacks, each taking the camera's wrapper: before culling, before
    // rendering, after rendering.
    ScriptClassPtr CameraEventsClass() const { return Class(24); }
    ScriptMethodHandle CameraPreCullMethod() const { return Method(25); }
    ScriptMethodHandle CameraPreRenderMethod() const { return Method(27); }
    ScriptMethodHandle CameraPostRenderMethod() const { return Method(29); }
    // The scene events: active scene changed (previous, new), loaded (scene, load mode),
    // unloaded (scene).
    ScriptClassPtr SceneEventsClass() const { return Class(89); }
    ScriptMethodHandle ActiveSceneChangedMethod() const { return Method(90); }
    ScriptMethodHandle SceneLoadedMethod() const { return Method(92); }
    ScriptMethodHandle SceneUnloadedMethod() const { return Method(94); }
    // A script class derived from it is the second kind of script class (status 1).
    ScriptClassPtr SecondScriptBase() const { return Class(96); }
    // Field attribute that makes a non-public field serialize.
    ScriptClassPtr SerializeFieldAttribute() const { return Class(102); }
    // Class attribute that makes every field of its class serialize.
    ScriptClassPtr SerializeAllFieldsAttribute() const { return Class(103); }
    // Calls a named method with a converted argument.
    ScriptMethodHandle CallByNameMethod() const { return Method(105); }
    // (enumerator, out finished): one step of a coroutine.
    ScriptMethodHandle CoroutineAdvanceMethod() const { return Method(107); }
    // The attribute behind trait B of a script class.
    ScriptClassPtr TraitBAttribute() const { return Class(109); }
    ScriptMethodHandle InitialiseMethod() const { return Method(110); }
    // (text, integer) returning the filtered text.
    ScriptMethodHandle TextFilterMethod() const { return Method(112); }
    // (exception, out message, out stack trace).
    ScriptMethodHandle ExceptionDescriptionMethod() const { return Method(114); }
    // (folder text), called after every class-cache rebuild.
    ScriptMethodHandle DataPathMethod() const { return Method(116); }
    // A script class derived from it has trait A.
    ScriptClassPtr TraitAClass() const { return Class(118); }
    // Raised by ScriptException::ThrowViaCore.
    ScriptClassPtr EngineException() const { return Class(119); }
    ScriptClassPtr WaitForEndOfFrame() const { return Class(123); }
    ScriptClassPtr WaitForFixedStep() const { return Class(124); }
    // Its first field is a 32-bit float number of seconds.
    ScriptClassPtr WaitSeconds() const { return Class(125); }
    // The networking structs of remote-call arguments: the player (an i32), the view id (12
    // bytes), the three- and four-float vectors, the call's info (24 bytes); and the attribute
    // that makes a method a remote call (the class info's hooked attribute), the bit stream
    // handed to a behaviour's serialize callback; one host of a polled host list. Absent in
    // builds without networking.
    ScriptClassPtr HostDataClass() const { return Class(76); }
    ScriptClassPtr VectorStruct() const { return Class(77); }
    ScriptClassPtr QuaternionStruct() const { return Class(78); }
    ScriptClassPtr RemoteCallInfoStruct() const { return Class(85); }
    ScriptClassPtr NetworkBitStreamClass() const { return Class(86); }
    ScriptClassPtr RemoteCallAttribute() const { return Class(120); }
    ScriptClassPtr NetworkPlayerStruct() const { return Class(121); }
    ScriptClassPtr NetworkViewIdStruct() const { return Class(122); }
    // Absent in builds without web requests: coroutines skip that case when null.
    ScriptClassPtr WebRequestOperation() const { return Class(142); }

    // ---- Building ------------------------------------------------------------------------
    // Frees the record of an earlier build, then allocates a new one and looks every entry up
    // in word order in the core assembly.
    static void Build();
    // Frees the record (label 76) and clears the pointer.
    static void Drop();
    // The current record, or null between a drop and the next build.
    static const CoreScriptClasses* Current();
};
static_assert(sizeof(CoreScriptClasses) == CoreScriptClasses::WordCount * sizeof(void*) + sizeof(void*),
              "143 words padded to the 16-byte alignment");
