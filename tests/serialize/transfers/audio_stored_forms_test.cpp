// Captured stored forms of the audio module's stored classes: AudioManager.

#include <gtest/gtest.h>

#include "modules/audio/audio_manager.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

// Fills one audio manager with fixed field values and passes it through a one-row unit table to
// the parameterised test, which runs CaptureUnit for that row.
NativeObject* BuildAudioManager(StoredFormsTest& test)
{
    AudioManager* manager = test.Make<AudioManager>();
    // Reset comes first, so that it cannot overwrite the values set below.
    manager->Reset();
    manager->volume = 0.75f;
    manager->speakerMode = 5;
    manager->sampleRate = 44100;
    manager->spatializerPluginName = "Stored spatializer";
    manager->deactivateVirtualEffects = 0;
    return manager;
}

const ObjectUnit Units[] = {
    {"AudioManager", &BuildAudioManager, {}, false, false, false},
};

class AudioStoredForms : public ObjectStoredFormsTest {};

TEST_P(AudioStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, AudioStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
