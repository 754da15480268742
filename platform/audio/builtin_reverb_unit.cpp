// The reverb type (17): a feedback-delay network of eight lines joined by a Householder
// matrix (orthogonal, so the network only loses energy through each line's decay gain),
// behind a pre-delay that gives the reflections and the late reverb their own delays and a
// chain of all-pass diffusers. Each line's gain gives the decay time at low frequencies and a
// one-pole shelf at the HF reference gives the HF decay; the wet input's room, HF and LF
// levels shape the whole reverb.

#include <algorithm>
#include <cmath>

#include "platform/audio/builtin_unit_template.h"

namespace AudioEngine {

namespace {

// The Householder step in Process takes its factor from this count, and LineMs must hold as many
// lengths.
constexpr int32_t LineCount = 8;
constexpr int32_t DiffuserCount = 4;
// Mutually prime lengths in milliseconds, so the lines' echoes do not pile up.
constexpr double LineMs[LineCount] = {29.7, 37.1, 41.1, 43.7, 47.9, 53.3, 59.9, 67.1};
constexpr double DiffuserMs[DiffuserCount] = {4.7, 3.6, 12.7, 9.3};
constexpr double LongestPreDelaySeconds = 0.4;  // reflections delay 0.3 + reverb delay 0.1
constexpr float LateScale = 0.35f;               // keeps the eight summed lines near unity

// Coefficient of a one-pole low-pass at cutoff hertz.
float OnePole(double cutoff, int32_t rate) { return float(1.0 - std::exp(-2.0 * M_PI * cutoff / rate)); }

// Each frame is mixed to mono, split into bands, written to the pre-delay, and tapped twice: once
// for the reflections, once through the diffusers into the eight lines. Prepare must succeed
// before Process, since it provides the storage and the coefficients Process reads without checks.
struct ReverbEffect {
    static constexpr int32_t ParameterCount = ReverbParameter::Count;
    static const UnitParameterDesc* Parameters()
    {
        // The order must match the ReverbParameter indices. With these defaults Room is silent, so
        // the unit gives only the dry signal until Room is raised.
        static const UnitParameterDesc parameters[ParameterCount] = {
            BuiltInParameter(-10000.0f, 0.0f, 0.0f, "Dry Level", "mB"),
            BuiltInParameter(-10000.0f, 0.0f, -10000.0f, "Room", "mB"),
            BuiltInParameter(-10000.0f, 0.0f, 0.0f, "Room HF", "mB"),
            BuiltInParameter(0.1f, 20.0f, 1.0f, "Decay Time", "s"),
            BuiltInParameter(0.1f, 2.0f, 0.5f, "Decay HF Ratio", ""),
            BuiltInParameter(-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB"),
            BuiltInParameter(0.0f, 0.3f, 0.02f, "Reflect Delay", "s"),
            BuiltInParameter(-10000.0f, 2000.0f, 0.0f, "Reverb", "mB"),
            BuiltInParameter(0.0f, 0.1f, 0.04f, "Reverb Delay", "s"),
            BuiltInParameter(0.0f, 100.0f, 100.0f, "Diffusion", "%"),
            BuiltInParameter(0.0f, 100.0f, 100.0f, "Density", "%"),
            BuiltInParameter(20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz"),
            BuiltInParameter(-10000.0f, 0.0f, 0.0f, "Room LF", "mB"),
            BuiltInParameter(20.0f, 1000.0f, 250.0f, "LF Reference", "Hz"),
        };
        return parameters;
    }

    // A ring with one cursor for both ends. Read has to come before Write in each frame: it
    // returns the value stored length frames ago, which Write then replaces. With length 3, a
    // value written in frame 0 is read in frame 3.
    struct Line {
        float* data = nullptr;
        uint32_t capacity = 0;  // frames allocated
        uint32_t length = 1;    // frames in use
        uint32_t cursor = 0;
        float Read() const { return data[cursor]; }
        void Write(float value)
        {
            data[cursor] = value;
            cursor = cursor + 1 >= length ? 0 : cursor + 1;
        }
    };

    float values[ParameterCount];
    int32_t preparedRate = 0;
    bool stale = true;
    // Owns the memory that the lines, the diffusers and preDelay point into; only this pointer is
    // ever freed.
    float* block = nullptr;  // every line's storage, one allocation
    Line lines[LineCount];
    Line diffusers[DiffuserCount];
    float* preDelay = nullptr;  // a ring of mono frames
    uint32_t preDelayCapacity = 0;
    uint32_t preDelayCursor = 0;
    uint32_t reflectionsTap = 0, lateTap = 0;
    // Derived gains and filter coefficients.
    float dry = 1.0f, room = 0.0f, roomHF = 1.0f, roomLF = 1.0f, reflections = 0.0f, late = 0.0f;
    float diffusion = 0.0f, inputHFPole = 1.0f, inputLFPole = 1.0f, dampingPole = 1.0f;
    float lineGain[LineCount] = {}, lineHFShare[LineCount] = {};
    // Filter memories.
    float inputHF = 0.0f, inputLF = 0.0f, damping[LineCount] = {};

    ReverbEffect() { LoadDefaults(values, Parameters()); }
    ~ReverbEffect() { LayerFree(block, MemoryType::Normal); }
    // Several changes between two blocks cost one Derive, run by the next Prepare.
    void Changed() { stale = true; }
    void Clear()
    {
        for (Line* set : {lines, diffusers}) {
            for (int32_t index = 0; index < (set == lines ? LineCount : DiffuserCount); ++index) {
                // Covers the whole capacity, not just the length in use, so a later rise in
                // density does not bring back old samples.
                std::fill(set[index].data, set[index].data + set[index].capacity, 0.0f);
                set[index].cursor = 0;
            }
        }
        if (preDelay != nullptr)
            std::fill(preDelay, preDelay + preDelayCapacity, 0.0f);
        inputHF = inputLF = 0.0f;
        std::fill(damping, damping + LineCount, 0.0f);
    }

    bool Allocate(int32_t rate)
    {
        LayerFree(block, MemoryType::Normal);
        block = nullptr;
        // Stays zero if the allocation fails, so the next Prepare tries again instead of running
        // without storage.
        preparedRate = 0;
        // Lines are sized for full density; lower densities use a shorter stretch of them.
        size_t total = 0;
        // These sums must use the same rounding and the same +2 as the capacities set below, or
        // the pieces carved from the block would overrun it.
        for (double ms : LineMs)
            total += size_t(ms * rate / 1000.0) + 2;
        for (double ms : DiffuserMs)
            total += size_t(ms * rate / 1000.0) + 2;
        preDelayCapacity = uint32_t(LongestPreDelaySeconds * rate) + 2;
        total += preDelayCapacity;
        block = static_cast<float*>(LayerAlloc(total * sizeof(float), MemoryType::Normal));
        if (block == nullptr)
            return false;
        float* next = block;
        for (int32_t index = 0; index < LineCount; ++index) {
            lines[index].data = next;
            lines[index].capacity = uint32_t(LineMs[index] * rate / 1000.0) + 2;
            next += lines[index].capacity;
        }
        for (int32_t index = 0; index < DiffuserCount; ++index) {
            diffusers[index].data = next;
            diffusers[index].capacity = uint32_t(DiffuserMs[index] * rate / 1000.0) + 2;
            // Diffusers keep this length at every density; Derive shortens only the eight lines.
            diffusers[index].length = diffusers[index].capacity - 1;
            next += diffusers[index].capacity;
        }
        preDelay = next;
        preparedRate = rate;
        Clear();
        return true;
    }

    void Derive(int32_t rate)
    {
        // Turns the parameters into the gains, filter poles, tap distances and line lengths that
        // Process uses, so no power or exponential is computed per sample.
        dry = MillibelsToGain(values[ReverbParameter::DryLevel]);
        room = MillibelsToGain(values[ReverbParameter::Room]);
        roomHF = MillibelsToGain(values[ReverbParameter::RoomHF]);
        roomLF = MillibelsToGain(values[ReverbParameter::RoomLF]);
        reflections = MillibelsToGain(values[ReverbParameter::ReflectionsLevel]);
        late = MillibelsToGain(values[ReverbParameter::ReverbLevel]) * LateScale;
        // Tops out at 0.7. The all-pass feedback must stay below 1 or the diffusers would not die
        // away.
        diffusion = 0.7f * values[ReverbParameter::Diffusion] / 100.0f;
        // Holds both cutoffs below half the rate. At 48000 Hz the limit is 21600 Hz, so the 5000
        // Hz default passes unchanged and gives a pole of about 0.48.
        const double nyquistSafe = 0.45 * rate;
        inputHFPole = OnePole(std::fmin(values[ReverbParameter::HFReference], nyquistSafe), rate);
        inputLFPole = OnePole(std::fmin(values[ReverbParameter::LFReference], nyquistSafe), rate);
        dampingPole = inputHFPole;
        reflectionsTap = uint32_t(double(values[ReverbParameter::ReflectionsDelay]) * rate);
        // The reverb delay counts from the reflections, not from the input, so the two distances
        // add up.
        lateTap = reflectionsTap + uint32_t(double(values[ReverbParameter::ReverbDelay]) * rate);
        // A tap may reach back at most capacity - 1 frames, because the frame at the cursor is the
        // newest one.
        lateTap = std::min(lateTap, preDelayCapacity - 1);
        // Density 0 uses half of each line and 100 all of it: at 48000 Hz the 29.7 ms line runs
        // 712 or 1425 frames.
        const double stretch = 0.5 + 0.5 * values[ReverbParameter::Density] / 100.0;
        const double decay = values[ReverbParameter::DecayTime];
        const double decayHF = decay * values[ReverbParameter::DecayHFRatio];
        for (int32_t index = 0; index < LineCount; ++index) {
            Line& line = lines[index];
            line.length = std::clamp(uint32_t(LineMs[index] * stretch * rate / 1000.0), 1u, line.capacity - 1);
            // A lower density can leave the cursor past the end of the shortened line, where Read
            // would return a sample outside it.
            if (line.cursor >= line.length)
                line.cursor = 0;
            // Falls 60 dB in the decay time: gain = 10^(-3 x length / (rate x time)).
            const double seconds = double(line.length) / rate;
            // Longer lines get a smaller gain, so all eight fade at the same pace. For 1425 frames
            // at 48000 Hz and a decay of 1 s, the gain is about 0.815.
            lineGain[index] = float(std::pow(10.0, -3.0 * seconds / decay));
            // Stored relative to lineGain, since Process multiplies the two. A decay ratio above 1
            // makes this share exceed 1, yet the product stays below 1, so the highs still die
            // away.
            lineHFShare[index] = float(std::pow(10.0, -3.0 * seconds / decayHF) / lineGain[index]);
        }
        stale = false;
    }

    // The channel count is ignored because the network runs on a mono mix. Allocate must come
    // before Derive, which clamps the taps and lengths against the capacities it sets.
    bool Prepare(int32_t rate, int32_t)
    {
        if (rate != preparedRate && !Allocate(rate))
            return false;
        if (stale)
            Derive(rate);
        return true;
    }

    float Diffuse(float x)
    {
        for (Line& line : diffusers) {
            const float delayed = line.Read();
            // The same coefficient feeds back here and is subtracted forward below; that pairing
            // makes the stage all-pass, smearing the signal in time without colouring it. With
            // diffusion 0 it is a plain delay.
            const float fed = x + delayed * diffusion;
            line.Write(fed);
            x = delayed - fed * diffusion;
        }
        return x;
    }

    void Process(const float* in, float* out, uint32_t frames, int32_t channels)
    {
        const float toMono = 1.0f / float(channels);
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const float* x = in + size_t(frame) * size_t(channels);
            float* y = out + size_t(frame) * size_t(channels);
            float mono = 0.0f;
            for (int32_t channel = 0; channel < channels; ++channel)
                mono += x[channel];
            // Averages rather than sums, so the level sent to the reverb does not grow with the
            // channel count.
            mono *= toMono;
            // The room's three bands: below the LF reference, between, above the HF reference.
            inputLF += (mono - inputLF) * inputLFPole;
            inputHF += (mono - inputHF) * inputHFPole;
            const float high = mono - inputHF;
            const float middle = inputHF - inputLF;
            // The three bands add up to mono again when both band gains are 1, so neutral settings
            // leave the tone alone.
            const float wet = room * (roomLF * inputLF + middle + roomHF * high);

            // Stored before the taps are read, so a tap distance of 0 returns the current sample.
            preDelay[preDelayCursor] = wet;
            const auto tap = [&](uint32_t back) {
                return preDelay[preDelayCursor >= back ? preDelayCursor - back : preDelayCursor + preDelayCapacity - back];
            };
            const float early = tap(reflectionsTap) * reflections;
            const float lateIn = Diffuse(tap(lateTap));
            preDelayCursor = preDelayCursor + 1 == preDelayCapacity ? 0 : preDelayCursor + 1;

            float outs[LineCount];
            float sum = 0.0f;
            // Every line is read and summed before any is written, because each write needs the
            // sum of all eight.
            for (int32_t index = 0; index < LineCount; ++index) {
                const float raw = lines[index].Read();
                damping[index] += (raw - damping[index]) * dampingPole;
                // The low-passed part gets the line gain alone; the rest is also scaled by the HF
                // share, so highs fade at their own rate on every pass.
                outs[index] = lineGain[index] * (damping[index] + lineHFShare[index] * (raw - damping[index]));
                sum += outs[index];
            }
            // Subtracting a quarter of the sum from each output preserves the energy: eight
            // outputs of 1 give a sum of 8 and a reflect of 2, so each line gets -1 back.
            const float reflect = sum * (2.0f / LineCount);
            // Even lines feed left and odd lines right, which gives the two sides different tails.
            float left = 0.0f, right = 0.0f;
            for (int32_t index = 0; index < LineCount; ++index) {
                lines[index].Write(outs[index] - reflect + lateIn);
                (index % 2 == 0 ? left : right) += outs[index];
            }
            for (int32_t channel = 0; channel < channels; ++channel) {
                // Subtracting half of the other side widens the image: left 1 and right 0 give 1
                // and -0.5 before the late gain. Channels beyond two repeat the pair, and a mono
                // block gets the even form.
                const float lateOut = (channel % 2 == 0 ? left - right * 0.5f : right - left * 0.5f) * late;
                y[channel] = x[channel] * dry + early + lateOut;
            }
        }
        // Denormal filter memories after the tail dies would slow every later block.
        for (float& memory : damping)
            memory = std::fabs(memory) < 1e-20f ? 0.0f : memory;
    }
};

}  // namespace

const UnitDescription& ReverbUnitDescription()
{
    static const UnitDescription description = BuiltInUnit<ReverbEffect>::Describe("SFX Reverb");
    return description;
}

}  // namespace AudioEngine
