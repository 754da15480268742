// The audio module as scripts see it: the settings, the listener's whole output, the record
// devices, clips (also clips whose samples a script generates), sources, reverb zones and
// filters, the mixer with its snapshots and groups, movies and capture textures. An object
// whose native object is gone raises NullReferenceException from every call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine writes the records' fields

namespace Engine.Core
{
    // The output configuration, field for field as the audio manager keeps it.
    [StructLayout(LayoutKind.Sequential)]
    public struct AudioConfiguration
    {
        public int speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    // One capture device of the list: its name, and 1 when it faces the user.
    [StructLayout(LayoutKind.Sequential)]
    public struct CaptureDeviceInfo
    {
        public string name;
        public int flags;

        public bool isFrontFacing { get { return flags == 1; } }
    }

    // Fills the samples of a generated clip, and hears where its playback moved to.
    public delegate void PCMReaderCallback(float[] data);
    public delegate void PCMSetPositionCallback(int position);

    public static class AudioSettings
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetDriverSpeakerMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSpeakerMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetSpeakerMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutputSampleRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetOutputSampleRate(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetDSPBufferSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetScriptReadableValue();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern double GetDSPTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetAudioDisabled();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetConfiguration(out AudioConfiguration configuration);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Reset(ref AudioConfiguration configuration);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetDSPBufferSize(out int length, out int count);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetHardwareVoices();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetHardwareVoices(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetHardware3D();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetHardware3D(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetHardwareReverb();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetHardwareReverb(int value);
    }

    public sealed class AudioListener : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetVolume();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetVolume(float volume);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetPause();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPause(bool paused);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetOutputData(float[] samples, int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetSpectrumData(float[] samples, int channel, int window);
    }

    public static class Microphone
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetDevices();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AudioClip Start(string deviceName, bool loop, int lengthSeconds, int frequency);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void End(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsRecording(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPosition(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetDeviceCaps(string deviceName, out int minFrequency, out int maxFrequency);
    }

    public sealed class AudioClip : EngineObject
    {
        PCMReaderCallback reader;
        PCMSetPositionCallback positioned;

        AudioClip() { Construct(); }

        // A clip of lengthSamples frames whose samples the reader fills (silence without one).
        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream,
                                       PCMReaderCallback reader, PCMSetPositionCallback positioned)
        {
            AudioClip clip = new AudioClip();
            clip.reader = reader;
            clip.positioned = positioned;
            clip.CreateGenerated(name, lengthSamples, channels, frequency, stream);
            return clip;
        }

        // Called by the engine for a generated clip.
        void InvokeReadHandler(float[] data)
        {
            if (reader != null)
                reader(data);
        }
        void InvokePositionHandler(int position)
        {
            if (positioned != null)
                positioned(position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLength();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetSamples();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetChannels();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetFrequency();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsReadyToPlay();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool LoadAudioData();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool UnloadAudioData();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetPreloadAudioData();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetLoadInBackground();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetLoadState();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetData(float[] data, int offsetSamples);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetData(float[] data, int offsetSamples);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Construct();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool CreateGenerated(string name, int lengthSamples, int channels, int frequency, bool stream);
    }

    public sealed class AudioSource : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetVolume();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVolume(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetPitch();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPitch(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTime(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetTimeSamples();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTimeSamples(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioClip GetClip();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetClip(AudioClip value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioMixerGroup GetOutputAudioMixerGroup();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetOutputAudioMixerGroup(AudioMixerGroup value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetLoop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLoop(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetIgnoreListenerVolume();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIgnoreListenerVolume(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetPlayOnAwake();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPlayOnAwake(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetIgnoreListenerPause();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIgnoreListenerPause(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetPanStereo();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPanStereo(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetSpatialBlend();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSpatialBlend(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetPanLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPanLevel(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetSpatialize();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSpatialize(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetSpatializePostEffects();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSpatializePostEffects(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetReverbZoneMix();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReverbZoneMix(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetBypassEffects();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBypassEffects(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetBypassListenerEffects();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBypassListenerEffects(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetBypassReverbZones();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBypassReverbZones(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDopplerLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDopplerLevel(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetSpread();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSpread(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetPriority();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPriority(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetMute();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMute(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetMinDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMinDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetMaxDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetRolloffMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRolloffMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetVelocityUpdateMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVelocityUpdateMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsPlaying();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsVirtual();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play(ulong delayFrames);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void PlayDelayed(float delay);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void PlayScheduled(double time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetScheduledStartTime(double time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetScheduledEndTime(double time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Pause();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UnPause();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void PlayOneShot(AudioClip clip, float volumeScale);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetOutputData(float[] samples, int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetSpectrumData(float[] samples, int channel, int window);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetSpatializerFloat(int index, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetSpatializerFloat(int index, out float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCustomCurve(int type, AnimationCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimationCurve GetCustomCurve(int type);
    }

    public sealed class ReverbZone : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetMinDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMinDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetMaxDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetReverbPreset();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReverbPreset(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetRoom();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRoom(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetRoomHF();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRoomHF(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetRoomLF();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRoomLF(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDecayTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDecayTime(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDecayHFRatio();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDecayHFRatio(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetReflections();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReflections(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetReflectionsDelay();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReflectionsDelay(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetReverb();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReverb(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetReverbDelay();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReverbDelay(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetHFReference();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetHFReference(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLFReference();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLFReference(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetRoomRolloffFactor();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRoomRolloffFactor(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDiffusion();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDiffusion(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDensity();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDensity(float value);
    }

    public sealed class ChorusFilter : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDryMix();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDryMix(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetWetMix1();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetWetMix1(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetWetMix2();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetWetMix2(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetWetMix3();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetWetMix3(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDelay();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDelay(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRate(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDepth(float value);
    }

    public sealed class DistortionFilter : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDistortionLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDistortionLevel(float value);
    }

    public sealed class EchoFilter : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDelay();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDelay(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDecayRatio();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDecayRatio(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDryMix();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDryMix(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetWetMix();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetWetMix(float value);
    }

    public sealed class HighPassFilter : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetCutoffFrequency();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCutoffFrequency(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetHighpassResonanceQ();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetHighpassResonanceQ(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetHighpassResonaceQ();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetHighpassResonaceQ(float value);
    }

    public sealed class LowPassFilter : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetCutoffFrequency();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCutoffFrequency(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLowpassResonanceQ();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLowpassResonanceQ(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLowpassResonaceQ();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLowpassResonaceQ(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimationCurve GetCustomCutoffCurve();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCustomCutoffCurve(AnimationCurve value);
    }

    public sealed class ReverbFilter : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetReverbPreset();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReverbPreset(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDryLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDryLevel(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetRoom();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRoom(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetRoomHF();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRoomHF(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetRoomLF();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRoomLF(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetRoomRolloffFactor();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRoomRolloffFactor(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDecayTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDecayTime(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDecayHFRatio();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDecayHFRatio(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetReflectionsLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReflectionsLevel(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetReflectionsDelay();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReflectionsDelay(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetReverbLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReverbLevel(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetReverbDelay();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReverbDelay(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDiffusion();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDiffusion(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDensity();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDensity(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetHFReference();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetHFReference(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLFReference();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLFReference(float value);
    }

    public sealed class AudioMixer : EngineObject
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioMixerGroup GetOutputAudioMixerGroup();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetOutputAudioMixerGroup(AudioMixerGroup value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetUpdateMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetUpdateMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetFloat(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool ClearFloat(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetFloat(string name, out float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioMixerSnapshot FindSnapshot(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioMixerGroup[] FindMatchingGroups(string subPath);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void TransitionToSnapshots(AudioMixerSnapshot[] snapshots, float[] weights, float timeToReach);
    }

    public sealed class AudioMixerSnapshot : EngineObject
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioMixer GetAudioMixer();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void TransitionTo(float timeToReach);
    }

    public sealed class AudioMixerGroup : EngineObject
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioMixer GetAudioMixer();
    }

    public sealed class MovieTexture : EngineObject
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Pause();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsPlaying();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetLoop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLoop(bool loop);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsReadyToPlay();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetDuration();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioClip GetAudioClip();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetPixel(int x, int y, out ColorRGBAf colour);
    }

    public sealed class CaptureTexture : EngineObject
    {
        public CaptureTexture() : this("", 0, 0, 0.0f) {}
        public CaptureTexture(string deviceName) : this(deviceName, 0, 0, 0.0f) {}
        public CaptureTexture(string deviceName, int requestedWidth, int requestedHeight, float requestedFPS)
        {
            Construct(deviceName, requestedWidth, requestedHeight, requestedFPS);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Construct(string deviceName, int requestedWidth, int requestedHeight, float requestedFPS);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern CaptureDeviceInfo[] GetDevices();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetDeviceName();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDeviceName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetRequestedWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRequestedWidth(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetRequestedHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRequestedHeight(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetRequestedFPS();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetRequestedFPS(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Pause();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsPlaying();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool DidUpdateThisFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsReady();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetVideoMatrix(out Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetVideoVerticallyMirrored();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetPixel(int x, int y, out ColorRGBAf colour);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBAf[] GetPixels(int x, int y, int blockWidth, int blockHeight);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBA32[] GetPixels32(ColorRGBA32[] colours);
    }
}
