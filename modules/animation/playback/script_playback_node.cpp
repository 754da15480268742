// The script side of PlaybackNode: scripted construction, method calls and handle binding.
// Main thread: a node with script methods is never prepared in a job (IsThreadSafe).

#include <cstring>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_node.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/playback/script_node_method_table.h"
#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"

namespace {

// HandleFieldsFit compares these codes with ScriptType::Code, so they must match the runtime's own
// numbering.
constexpr int32_t IntPtrTypeCode = 24;
constexpr int32_t Int32TypeCode = 8;
constexpr uint32_t FieldStaticFlag = 0x10;

ScriptFrameInfo FrameInfoOf(const GraphFrameData& frame)
{
    // Value-initialised so that the two reserved words reach script code as zero.
    ScriptFrameInfo info{};
    info.frameId = frame.frameId;
    info.time = frame.time.seconds;
    info.previousTime = frame.previousTime.seconds;
    info.timeScale = frame.timeScale;
    return info;
}

// The first two instance fields of the class, base classes' first; false when it has fewer.
bool FirstTwoInstanceFields(ScriptClassPtr klass, ScriptFieldPtr (&out)[2])
{
    // The chain is gathered from the class up to its root and then read backwards, so inherited
    // fields come first. With one instance field in the base and two in the derived class, the
    // result is the base's field and the derived class's first.
    std::vector<ScriptClassPtr> chain;
    for (ScriptClassPtr current = klass; current != nullptr; current = ScriptClass::Parent(current))
        chain.push_back(current);
    int32_t found = 0;
    std::vector<ScriptFieldPtr> fields;
    for (auto it = chain.rbegin(); it != chain.rend() && found < 2; ++it) {
        fields.clear();
        ScriptClass::Fields(*it, fields);
        for (ScriptFieldPtr field : fields) {
            // Static fields take no room in an object, so they must not count towards the two.
            if ((ScriptField::Flags(field) & FieldStaticFlag) != 0)
                continue;
            out[found++] = field;
            if (found == 2)
                break;
        }
    }
    // On false, out may already hold one field; callers use it only on true.
    return found == 2;
}

// Writing a handle into an object's words is safe only where its class lays out exactly a
// pointer-sized record field and a 32-bit version field first, at the layout's offsets.
bool HandleFieldsFit(ScriptClassPtr klass)
{
    ScriptFieldPtr fields[2] = {};
    if (!FirstTwoInstanceFields(klass, fields))
        return false;
    // The record is expected right behind the object header and the version one pointer further.
    // With a 16-byte header and 8-byte pointers that means offsets 16 and 24, the same places
    // BindHandleToScriptObject writes to.
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    const uint32_t recordOffset = layout.objectHeaderSize;
    const uint32_t versionOffset = recordOffset + uint32_t(sizeof(void*));
    return ScriptType::Code(ScriptField::Type(fields[0])) == IntPtrTypeCode &&
           ScriptField::Offset(fields[0]) == recordOffset &&
           ScriptType::Code(ScriptField::Type(fields[1])) == Int32TypeCode &&
           ScriptField::Offset(fields[1]) == versionOffset;
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------

PlaybackNode* PlaybackNode::ConstructWithObject(ScriptObjectPtr object, int32_t kindValue)
{
    PlaybackNode* node = NewLabelled<PlaybackNode>(PlaybackLabels::Records, kindValue);
    node->ConstructScripted(nullptr, object);
    return node;
}

PlaybackNode* PlaybackNode::ConstructWithClass(ScriptClassPtr klass, int32_t kindValue)
{
    PlaybackNode* node = NewLabelled<PlaybackNode>(PlaybackLabels::Records, kindValue);
    node->ConstructScripted(klass, nullptr);
    return node;
}

// An existing object wins over the class, which is only used to make one when no object is given.
// With neither, or when creation yields null, the node is left without script object, pinned
// handle or resolved method table.
void PlaybackNode::ConstructScripted(ScriptClassPtr klass, ScriptObjectPtr object)
{
    if (object == nullptr && klass != nullptr)
        object = ScriptObject::New(klass);
    if (object == nullptr)
        return;
    scriptObject = object;
    // The node keeps a raw pointer to the object, so the object has to stay alive and in place;
    // the pinned handle does both until ReleaseScriptData frees it.
    scriptHandle = ScriptGCHandles::NewPinned(object);
    ResolveMethodTable();
}

// Stores the generation together with the index, because an index means something only within the
// generation it was resolved in. Callers treat an index of 0 or below as having no script methods;
// a node without an object gets -1.
void PlaybackNode::ResolveMethodTable()
{
    PlaybackSystem* system = PlaybackSystem::Get();
    methodTableGeneration = system->GetMethodTableGeneration();
    methodTableIndex = scriptObject != nullptr ? system->ResolveScriptClass(ScriptObject::Class(scriptObject)) : -1;
}

// Creates an object of the class and binds this node's handle to it. Neither scriptObject nor
// scriptHandle is set here, so the caller is the one who receives the object. A refused class or a
// failed creation gives null.
ScriptObjectPtr PlaybackNode::AttachScriptObject(ScriptClassPtr klass)
{
    if (!AcceptsScriptObject(klass))
        return nullptr;
    ScriptObjectPtr object = ScriptObject::New(klass);
    if (object == nullptr)
        return nullptr;
    return BindHandleToScriptObject(object, Handle::Create(this));
}

void PlaybackNode::ReleaseScriptData()
{
    // The script's release method runs while the pinned handle still holds the object. With a
    // table of an earlier generation the call is skipped; without this test CallScriptMethod would
    // resolve the class again during release.
    if (methodTableIndex > 0 && PlaybackSystem::Get()->IsMethodTableCurrent(methodTableGeneration))
        CallScriptMethod(ScriptNodeMethod::ReleaseData, nullptr, nullptr, nullptr);
    // Resetting the handle makes a second call skip the free.
    if (scriptHandle != InvalidScriptGCHandle) {
        ScriptGCHandles::Free(scriptHandle);
        scriptHandle = InvalidScriptGCHandle;
    }
}

ScriptClassPtr PlaybackNode::GetScriptObjectClass() const
{
    ScriptObjectPtr object = GetScriptObject();
    return object != nullptr ? ScriptObject::Class(object) : ScriptCore::CoreClasses().DefaultPlaybackNode();
}

// ---- Method calls --------------------------------------------------------------------------

bool PlaybackNode::ForwardsAfterScriptCall(int32_t methodIndex, const void* argument)
{
    if (methodTableIndex <= 0)
        return true;
    PlaybackSystem* system = PlaybackSystem::Get();
    // A table of an earlier generation is gone: resolve again rather than read it.
    if (!system->IsMethodTableCurrent(methodTableGeneration)) {
        ResolveMethodTable();
        // The new generation may give the class no table, so the index is tested again before it
        // is used.
        if (methodTableIndex <= 0)
            return true;
    }
    if (system->GetMethodTable(methodTableIndex).methods[methodIndex].IsEmpty())
        return false;
    CallScriptMethod(methodIndex, nullptr, nullptr, argument);
    return true;
}

// Runs one script method with the arguments its index calls for. PrepareFrame and ProcessFrame
// need a non-null frame, SetTime needs argument to point to a float and SetPlayState to an
// int32_t. When the table is current the index is used unchecked, so callers must first make sure
// that methodTableIndex is above 0.
void PlaybackNode::CallScriptMethod(int32_t methodIndex, const GraphFrameData* frame, ScriptObjectPtr userObject,
                                    const void* argument)
{
    PlaybackSystem* system = PlaybackSystem::Get();
    if (!system->IsMethodTableCurrent(methodTableGeneration)) {
        ResolveMethodTable();
        if (methodTableIndex <= 0)
            return;
    }
    const ScriptMethodHandle& method = system->GetMethodTable(methodTableIndex).methods[methodIndex];
    if (method.IsEmpty())
        return;
    ScriptInvocation invocation;
    invocation.InitWithTarget(scriptObject, method);
    // Declared outside the switch because the invocation is given its address, which must stay
    // valid until Invoke below.
    ScriptFrameInfo info{};
    switch (methodIndex) {
    case ScriptNodeMethod::PrepareFrame:
        info = FrameInfoOf(*frame);
        invocation.PushRawPointer(&info);
        break;
    case ScriptNodeMethod::ProcessFrame:
        // Arguments are pushed in the order of the script method's parameters: the frame
        // information, then the user object.
        info = FrameInfoOf(*frame);
        invocation.PushRawPointer(&info);
        invocation.PushObject(userObject);
        break;
    case ScriptNodeMethod::SetTime:
        invocation.PushFloat(*static_cast<const float*>(argument));
        break;
    case ScriptNodeMethod::SetPlayState:
        invocation.PushInt(*static_cast<const int32_t*>(argument));
        break;
    // ReleaseData takes no parameters, so nothing is pushed.
    default:
        break;
    }
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// ---- Handle binding ------------------------------------------------------------------------

ScriptObjectPtr BindHandleToScriptObject(ScriptObjectPtr object, const Handle& handle)
{
    if (object == nullptr)
        return nullptr;
    ScriptClassPtr klass = ScriptObject::Class(object);
    if (ScriptClass::IsValueKind(klass)) {
        if (HandleFieldsFit(klass)) {
            // The words start behind the object header, at the offsets HandleFieldsFit has just
            // confirmed. Writing without that check could overwrite unrelated fields.
            char* words = reinterpret_cast<char*>(object) + GetScriptObjectLayout().objectHeaderSize;
            HandleRecord* record = handle.record;
            const int32_t version = handle.version;
            std::memcpy(words, &record, sizeof record);
            std::memcpy(words + sizeof record, &version, sizeof version);
        } else {
            // After this report the constructor still runs and the object is still returned, only
            // without a handle.
            ReportAt("The script node class does not begin with a handle record and version field; its handle is "
                     "not set",
                     ReportMode::Error);
        }
    } else {
        ScriptMethodHandle bind =
            ScriptClass::FindMethod(klass, ScriptNodeBindHandleMethodName, 1, ScriptMethodFilter::Any);
        if (!bind.IsEmpty()) {
            ScriptInvocation invocation;
            invocation.InitWithTarget(object, bind);
            // A value-type parameter receives the address of the value.
            Handle value = handle;
            invocation.PushRawPointer(&value);
            ScriptObjectPtr exception = nullptr;
            invocation.Invoke(&exception);
        }
    }
    ScriptObjectPtr exception = nullptr;
    ScriptObject::InvokeDefaultConstructor(object, &exception);
    return object;
}
