// A movie seen and heard end to end: a 64 x 48 Ogg file of four flat-coloured frames and a
// 440 Hz tone, written by the test, plays through a video texture and an audio source on the
// memory output. Each shown frame's texture is drawn as a quad on the OpenGL device of headless
// Mesa through a program whose texture comes from a property sheet, and frames 1 and 3 equal
// their golden images; the sound mixed from the movie's clip is libvorbis's own decode of the
// file at 16 bits, resampled to the mixing rate as the layer's voices do. The test skips only
// when no OpenGL context can be made.

#include <gtest/gtest.h>
#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/video/video_texture.h"
#include "modules/audio/video/video_texture_list.h"
#include "platform/audio/audio_voice.h"
#include "tests/graphics/golden_image.h"
#include "tests/modules/audio/video/movie_test_support.h"

namespace {

constexpr int32_t FrameWidth = 64;
constexpr int32_t FrameHeight = 48;
// The layer reads a movie clip's queue 4096 frames at a time: 8192 bytes of mono 16-bit audio.
constexpr uint32_t FeedChunkBytes = 4096 * 2;

const char ProgramBlob[] =
    "#version 450 core\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "out vec2 uv;\n"
    "void main() { uv = inTexCoord.xy; gl_Position = vec4(inPosition, 1.0); }\n"
    "\0"
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv); }\n";

// The decoded samples as the clip carries them (16-bit, rounded half up) and as the voices'
// converter takes them to the mixing rate.
std::vector<float> ExpectedMix(const std::vector<float>& decoded, int32_t rate)
{
    std::vector<float> carried(decoded.size());
    for (size_t index = 0; index < decoded.size(); ++index) {
        const float scaled = std::floor(decoded[index] * 32767.0f + 0.5f);
        carried[index] = std::clamp(scaled, -32768.0f, 32767.0f) / 32768.0f;
    }
    std::vector<float> out(size_t(double(carried.size()) * 48000.0 / rate) + 64);
    SRC_DATA data{};
    data.data_in = carried.data();
    data.input_frames = long(carried.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = 48000.0 / rate;
    EXPECT_EQ(src_simple(&data, AudioEngine::VoiceConverterType(), 1), 0);
    out.resize(size_t(data.output_frames_gen));
    return out;
}

class MovieSeenAndHeardTest : public MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        PrepareOpenGLTestEnvironment();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
    }
    void TearDown() override
    {
        if (texture != nullptr)
            NativeObject::Destroy(texture);
        if (clip != nullptr)
            NativeObject::Destroy(clip);
        if (gl != nullptr) {
            SetRealGraphicsDevice(nullptr);
            SetThreadGraphicsDevice(nullptr);
            DestroyGraphicsDevice(gl);
            CleanupShaderPropertyIds();
            ReportOnce::Clear();
        }
        MovieFixture::TearDown();
    }

    // The texture drawn over the whole back buffer, read back top row first.
    GoldenFrame Draw(GpuProgram* program, const ShaderProgramParameters& parameters)
    {
        gl->BeginFrameRendering();
        const ColorRGBAf background{0, 0, 0, 1};
        gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
        PropertySheet sheet;
        sheet.SetTexture(ShaderPropertyNameToID("_MainTex"), texture->GetTextureId(),
                         static_cast<int32_t>(TextureDimension::Tex2D));
        DynamicArray<uint8_t> values(Label68);
        EXPECT_TRUE(WriteSheetParameterValues(parameters, sheet, values));
        gl->ApplyShaderParameters(program, &parameters, nullptr);
        gl->ApplyShaderParameterBuffer(values.Data(), values.Size(), nullptr);
        gl->ImmediateBegin(GeometryTopology::Quads, 0);
        gl->ImmediateTexCoordAll(0, 0, 0);
        gl->ImmediateVertex(-1, -1, 0);
        gl->ImmediateTexCoordAll(1, 0, 0);
        gl->ImmediateVertex(1, -1, 0);
        gl->ImmediateTexCoordAll(1, 1, 0);
        gl->ImmediateVertex(1, 1, 0);
        gl->ImmediateTexCoordAll(0, 1, 0);
        gl->ImmediateVertex(-1, 1, 0);
        gl->ImmediateEnd();
        gl->PresentFrame();
        GoldenFrame frame;
        frame.width = FrameWidth;
        frame.height = FrameHeight;
        frame.pixels.assign(size_t(FrameWidth) * FrameHeight * 4, 0);
        EXPECT_TRUE(gl->ReadPixels(0, 0, FrameWidth, FrameHeight, frame.pixels.data()));
        return frame;
    }

    // The layer reads the clip's queue on its own thread: before a mix, it is given the time to
    // take what the queue holds, so that the mix never starves on the thread's timing.
    void WaitForReadAhead()
    {
        const SoundEntry* entry = clip->sound.Entry();
        if (entry == nullptr || entry->playable == nullptr)
            return;
        for (int32_t tries = 0; tries < 2000; ++tries) {
            int32_t state = 0;
            uint32_t percent = 0;
            entry->playable->GetOpenState(&state, &percent, nullptr, nullptr);
            if (percent >= 100 || clip->QueuedBytes() < FeedChunkBytes)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    GraphicsDevice* gl = nullptr;
    VideoTexture* texture = nullptr;
    AudioClip* clip = nullptr;
};

TEST_F(MovieSeenAndHeardTest, EachShownFrameIsDrawnAndTheClipIsTheMoviesOwnDecode)
{
    TestMovieLayout layout = FlatMovie(1);
    // A top stripe in the next frame's colour shows which way up the picture lands.
    layout.stripeRows = 8;
    layout.seconds = 1.0;
    const std::vector<uint8_t> movie = WriteTestMovie(layout);

    clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    clip->Reset();
    texture = static_cast<VideoTexture*>(ProduceObject(&VideoTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    texture->Reset();
    texture->SetMovieData(movie.data(), uint32_t(movie.size()));
    texture->SetAudioClip(clip);
    texture->OnLoaded(LoadMode::AfterRead);
    ASSERT_EQ(texture->GetWidth(), 64);
    ASSERT_EQ(texture->GetHeight(), 48);
    ASSERT_EQ(clip->GetChannels(), 1);
    ASSERT_EQ(clip->GetFrequency(), 44100);

    Entity* entity = MakeEntity("screen", {0.0f, 0.0f, 0.0f}, {"AudioSource"});
    AudioSource& source = *Get<AudioSource>(entity);
    source.SetClip(clip);
    source.Play();
    manager->Update();
    texture->Play();

    GpuProgram* program = gl->CreateGpuProgram(OpenGLProgramType, ProgramBlob, sizeof(ProgramBlob), nullptr);
    ASSERT_NE(program, nullptr);
    ShaderProgramParameters parameters;
    ASSERT_TRUE(parameters.AddTexture("_MainTex", 0, 0, static_cast<int32_t>(TextureDimension::Tex2D), nullptr));
    parameters.Finalize();

    // Frames are shown on the audio clock; the queue the clip reads fills as the sound plays.
    std::vector<GoldenFrame> shown;
    std::vector<std::vector<float>> heard;
    for (int32_t update = 0; update < 400 && shown.size() < 4; ++update) {
        texture->ClearUploaded();
        texture->Update();
        if (texture->DidUpdateThisFrame())
            shown.push_back(Draw(program, parameters));
        WaitForReadAhead();
        heard.push_back(Mix(480));
        Advance(0.01);
    }
    gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
    gl->DestroyGpuProgram(program);
    ASSERT_EQ(shown.size(), 4u);
    for (const size_t index : {size_t(0), size_t(2)}) {
        const std::string mismatch = CompareWithGolden("movie_frame_" + std::to_string(index + 1), shown[index]);
        EXPECT_TRUE(mismatch.empty()) << mismatch;
    }

    // Heard: the mix from the first sound on is libvorbis's decode at 16 bits, resampled.
    std::vector<float> mixed;
    for (const std::vector<float>& block : heard)
        mixed.insert(mixed.end(), block.begin(), block.end());
    int32_t channels = 0, rate = 0;
    const std::vector<float> decoded = DecodeTestMovieAudio(movie, channels, rate);
    ASSERT_EQ(channels, 1);
    const std::vector<float> expected = ExpectedMix(decoded, rate);
    size_t first = 0;
    while (first < mixed.size() / 2 && mixed[2 * first] == 0.0f && mixed[2 * first + 1] == 0.0f)
        ++first;
    float left = 0.0f, right = 0.0f;
    AudioEngine::PanGains(0.0f, &left, &right);
    const size_t compared = std::min<size_t>(mixed.size() / 2 - first, 24000);
    ASSERT_GT(compared, 12000u);
    float worst = 0.0f;
    size_t worstFrame = 0;
    for (size_t frame = 0; frame < compared && frame < expected.size(); ++frame) {
        const float error = std::max(std::fabs(mixed[2 * (first + frame)] - expected[frame] * left),
                                     std::fabs(mixed[2 * (first + frame) + 1] - expected[frame] * right));
        if (error > worst) {
            worst = error;
            worstFrame = frame;
        }
    }
    EXPECT_LT(worst, 1e-5f) << "at frame " << worstFrame << " of " << compared << ", sound from frame " << first
                            << ", gains " << left << " " << right << ", mixed " << mixed[2 * (first + worstFrame)]
                            << " expected " << expected[worstFrame];
}

}  // namespace
