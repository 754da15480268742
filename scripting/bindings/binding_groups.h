#pragma once
// The core binding groups: one file each, named after the script-facing class or area it
// serves, each with the registration function that the core binding table
// (scripting/core_binding_registration.cpp) calls once when the script runtime starts. The
// names each group registers are those of the core assembly's declarations
// ("Namespace.Class::Member"); scripting/csharp holds them, one file per class.

namespace LayerNameBindings {
void Register();
}
namespace PreferencesBindings {
void Register();
}
namespace InputBindings {
void Register();
}
namespace ComponentBindings {
void Register();
}
namespace EntityBindings {
void Register();
}
namespace EntityStaticBindings {
void Register();
}
namespace SceneHandleBindings {
void Register();
}
namespace SceneBindings {
void Register();
}
namespace SceneManagerBindings {
void Register();
}
namespace ScriptBehaviourBindings {
void Register();
}
namespace ResourcesBindings {
void Register();
}
namespace RandomBindings {
void Register();
}
namespace RandomRotationBindings {
void Register();
}
namespace MathBindings {
void Register();
}
namespace QuaternionBindings {
void Register();
}
namespace AnimationCurveBindings {
void Register();
}
namespace TransformBindings {
void Register();
}
namespace TimeBindings {
void Register();
}
namespace ObjectBindings {
void Register();
}
namespace ApplicationBindings {
void Register();
}
namespace ApplicationInfoBindings {
void Register();
}
namespace SortingLayerBindings {
void Register();
}
namespace SphericalHarmonicsL2Bindings {
void Register();
}
namespace SplashScreenBindings {
void Register();
}
namespace TextAssetBindings {
void Register();
}
namespace AsyncOperationBindings {
void Register();
}
namespace AssetArchiveStaticBindings {
void Register();
}
namespace AssetArchiveBindings {
void Register();
}
namespace AssetArchiveRequestBindings {
void Register();
}
namespace ArchiveManifestBindings {
void Register();
}
namespace FileCacheBindings {
void Register();
}
namespace DebugLogBindings {
void Register();
}
namespace ColorParseBindings {
void Register();
}
namespace ScriptDataObjectBindings {
void Register();
}
namespace EnabledComponentBindings {
void Register();
}
namespace MemoryStatsBindings {
void Register();
}
namespace ParameterObjectBindings {
void Register();
}
namespace UnsupportedFeatureBindings {
void Register();
}
namespace ExternalServiceBindings {
void Register();
}
namespace ExternalObjectBindings {
void Register();
}
namespace PlatformCallBindings {
void Register();
}
