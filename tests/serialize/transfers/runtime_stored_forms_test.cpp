// The stored forms of the runtime's global managers and preload list, captured through their
// transfer entry points: TimeManager, InputManager (and its axes), QualitySettings (and its
// levels), ProjectSettings (and its splash, logo, identifier and aspect-ratio records) and
// PreloadData.

#include <gtest/gtest.h>

#include "objects/entity.h"
#include "runtime/input_manager.h"
#include "runtime/preload_data.h"
#include "runtime/project_settings.h"
#include "runtime/quality_settings.h"
#include "runtime/time_manager.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

ObjectRef RefTo(NativeObject* object) { return ObjectRef{object->GetInstanceId()}; }

NativeObject* BuildTimeManager(StoredFormsTest& test)
{
    TimeManager* manager = test.Make<TimeManager>();
    manager->Reset();
    return manager;
}

NativeObject* BuildInputManager(StoredFormsTest& test)
{
    InputManager* manager = test.Make<InputManager>();
    manager->Reset();
    return manager;
}

NativeObject* BuildQualitySettings(StoredFormsTest& test)
{
    QualitySettings* settings = test.Make<QualitySettings>();
    settings->Reset();
    settings->levels[1].name = "Low (edited)";
    return settings;
}

NativeObject* BuildProjectSettings(StoredFormsTest& test)
{
    ProjectSettings* settings = test.Make<ProjectSettings>();
    settings->Reset();
    settings->companyName = "Stored Company";
    settings->productName = "Stored Product";
    settings->settingsText1 = "first text";
    settings->identifierText2 = "identifier";
    settings->defaultCursor = RefTo(test.Make<Entity>());
    settings->settingsObject = RefTo(test.Make<Entity>());
    SplashSettings::Logo logo;
    logo.sprite = RefTo(test.Make<Entity>());
    settings->splashSettings.logos.push_back(logo);
    settings->splashSettings.landscapeBackground = RefTo(test.Make<Entity>());
    settings->splashSettings.portraitBackground = RefTo(test.Make<Entity>());
    settings->splashSettings.stereoSplashObject = RefTo(test.Make<Entity>());
    settings->referencedObjects.PushBack(RefTo(test.Make<Entity>()));
    settings->referencedObjects.PushBack(ObjectRef{});
    return settings;
}

NativeObject* BuildPreloadData(StoredFormsTest& test)
{
    PreloadData* preload = test.Make<PreloadData>();
    preload->SetName("preload");
    preload->Assets().PushBack(RefTo(test.Make<Entity>()));
    preload->Assets().PushBack(ObjectRef{});
    preload->Assets().PushBack(RefTo(test.Make<Entity>()));
    for (const char* text : {"archive:/cab-0123/first", "second"}) {
        InternedString name;
        name.Assign(text, Label66);
        preload->DependencyNames().push_back(name);
    }
    return preload;
}

const ObjectUnit Units[] = {
    {"TimeManager", &BuildTimeManager, {}, false, false, false},
    {"InputManager", &BuildInputManager, {}, false, false, true},
    {"QualitySettings", &BuildQualitySettings, {}, false, false, false},
    {"ProjectSettings", &BuildProjectSettings, {}, true, false, true},
    // Captured under a name of its own since the list holds dependency names; the captures of
    // the list without them (PreloadData.*) are read as an older stored form.
    {"PreloadDataWithNames", &BuildPreloadData, {}, true, false, true},
};

class RuntimeStoredForms : public ObjectStoredFormsTest {};

TEST_P(RuntimeStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, RuntimeStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
