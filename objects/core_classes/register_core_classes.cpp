/*
 * Makes the engine's built-in types known to the type system in one call. The non-object types
 * come first, then each core class through its own static RegisterClass, and last the static
 * initialisers collected by ModuleCallbacks, through which the modules add their classes.
 */
#include "objects/core_classes/register_core_classes.h"

#include "core/startup/module_callbacks.h"
#include "objects/build_configuration.h"
#include "objects/component.h"
#include "objects/content_object.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/dependency_manifest.h"
#include "objects/enabled_component.h"
#include "objects/entity.h"
#include "objects/manager_object.h"
#include "objects/named_object.h"
#include "objects/non_object_types.h"
#include "objects/permission_prompt.h"
#include "objects/tag_layer_manager.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"

void RegisterCoreClasses()
{
    RegisterNonObjectTypes();

    // ---- Core classes -------------------------------------------------------------------
    // Each class registers here once it is built; nothing registers a class that is not.
    ContentObject::RegisterClass();    // 18
    // The trailing numbers are the persistent ids, for reading only: the calls pass no id, and
    // ContentObject, for example, carries its 18 as PersistentId. A new core class needs its
    // header above and one call in this list.
    ManagerObject::RegisterClass();    // 9
    GlobalManager::RegisterClass();    // 6
    PerSceneManager::RegisterClass();  // 3
    NamedObject::RegisterClass();      // 130
    Entity::RegisterClass();           // 1
    Component::RegisterClass();        // 2
    Transform::RegisterClass();        // 4
    AnchoredTransform::RegisterClass();  // 224
    EnabledComponent::RegisterClass();  // 8
    TagLayerManager::RegisterClass();  // 78
    DelayedCallScheduler::RegisterClass();  // 98
    DependencyManifest::RegisterClass();    // 290
    BuildConfiguration::RegisterClass();    // 141
    PermissionPrompt::RegisterClass();      // 364

    // The module classes.
    ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
}
