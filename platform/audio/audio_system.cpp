/*
 * Runs an audio system from creation to release: a graph of units that ends in outputUnit, a pool
 * of channels playing into it, and the output that drives the mix. Configuration comes first, then
 * Init starts the output, which calls MixBlock from its own thread or leaves that to MixFrames.
 * Both paths pull one block through the graph, add it to the history and advance the clock. Update
 * does the owner's regular work, such as steering the shared reverb. graphLock keeps the mix apart
 * from changes to the graph; end callbacks and unit create callbacks run outside it.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_reverb3d.h"
#include "platform/audio/audio_voice.h"
#include "platform/audio/builtin_units.h"
#include "platform/audio/device_record_driver.h"
#include "platform/audio/record_driver.h"
#include "platform/audio/scripted_output.h"

namespace AudioEngine {

using Lock = std::lock_guard<std::mutex>;

namespace {

// Shared by all systems in the process. It stands alone and guards no other data, so relaxed
// access is enough.
std::atomic<uint32_t> diagnosticLevel{0};
constexpr uint32_t DiagnosticLevelBits = 0xF;
constexpr uint32_t StreamBufferUnitBytes = 8;

}  // namespace

// The 0 for an unknown mode doubles as the validity test in SetSpeakerMode.
int32_t ChannelsOfSpeakerMode(int32_t mode)
{
    switch (mode) {
    case SpeakerMode::Mono: return 1;
    case SpeakerMode::Stereo: return 2;
    case SpeakerMode::Quad: return 4;
    case SpeakerMode::Surround: return 5;
    case SpeakerMode::FivePointOne: return 6;
    case SpeakerMode::SevenPointOne: return 8;
    case SpeakerMode::MatrixStereo: return 2;
    default: return 0;
    }
}

int32_t GetDiagnosticLevel(uint32_t* level)
{
    if (level == nullptr)
        return Result::InvalidParameter;
    *level = diagnosticLevel.load(std::memory_order_relaxed);
    return Result::Ok;
}

int32_t SetDiagnosticLevel(uint32_t level)
{
    // Only the low four bits may be set: 15 is accepted, 16 is refused and leaves the old level in
    // place.
    if ((level & ~DiagnosticLevelBits) != 0)
        return Result::PluginOrDiagnostic;
    diagnosticLevel.store(level, std::memory_order_relaxed);
    return Result::Ok;
}

// ---- Creation and release --------------------------------------------------------------------

int32_t System::Create(System** out)
{
    if (out == nullptr)
        return Result::InvalidParameter;
    *out = nullptr;
    System* system = LayerNew<System>();
    if (system == nullptr)
        return Result::OutOfMemory;
    system->outputType = GetDefaultOutputType();
    // The output unit and the master's head are the first two entries in units. Release takes
    // units from the back, so these two outlive the units that play into them. No lock is needed
    // yet, as no output has been started.
    system->outputUnit = system->NewUnit();
    system->master = LayerNew<ChannelGroup>();
    Unit* masterHead = system->NewUnit();
    if (system->outputUnit == nullptr || system->master == nullptr || masterHead == nullptr) {
        LayerDelete(system->master);
        system->master = nullptr;
        system->Release();
        return Result::OutOfMemory;
    }
    system->outputUnit->role = Unit::Role::Output;
    CopyName(system->outputUnit->description.name, "Output", 32);
    masterHead->role = Unit::Role::Fader;
    CopyName(masterHead->description.name, "Master fader", 32);
    system->master->system = system;
    system->master->isMaster = true;
    system->master->head = masterHead;
    masterHead->headOf = system->master;
    CopyName(system->master->name, "Master", sizeof(system->master->name));
    system->groups.push_back(system->master);
    // This makes the end of the graph: the master fader feeds the output unit, and whatever is
    // added to the master's head is heard through it.
    system->outputUnit->AddInput(masterHead, nullptr);
    NoteSystemCreated();
    *out = system;
    return Result::Ok;
}

System::~System() { LayerDelete(output); }

int32_t System::Release()
{
    // Close comes first because it stops the output's thread; the teardown below then changes the
    // graph without taking the lock.
    Close();
    for (Channel* channel : channels) {
        LayerDelete(channel->settings);
        LayerDelete(channel);
    }
    channels.clear();
    // Each call removes its reverb from the list, which ends the loop. The last one also releases
    // the shared reverb unit, while the rest of the graph still stands.
    while (!reverbs.empty())
        ReleaseReverb3D(reverbs.back());
    // Groups first (their heads go with them), then every unit left, the master's head and
    // the output unit last.
    while (groups.size() > 1) {
        // The master is passed over wherever it stands in the list. The loop relies on each
        // group's Release taking the group off the list.
        ChannelGroup* group = groups.back() == master ? groups.front() : groups.back();
        group->Release();
    }
    while (!units.empty()) {
        Unit* unit = units.back();
        // Units made through CreateUnit go through their own Release. Faders and the output unit
        // are unlinked and freed by hand here, along with their two sample buffers.
        if (unit->role == Unit::Role::Described || unit->role == Unit::Role::Mixer) {
            unit->Release();
            continue;
        }
        unit->DisconnectAll(true, true);
        units.pop_back();
        LayerFree(unit->sum, MemoryType::Normal);
        LayerFree(unit->out, MemoryType::Normal);
        LayerDelete(unit);
    }
    if (master->history != nullptr)
        LayerDelete(master->history);
    LayerDelete(master);
    // Read before the delete, since no member can be used after it.
    const bool counted = outputUnit != nullptr;
    LayerDelete(this);
    if (counted)
        NoteSystemReleased();
    return Result::Ok;
}

// Makes a unit and lists it; the list keeps it until it is forgotten or the system goes. Once an
// output may be running, the caller must hold graphLock, as CreateUnit, CreateChannelGroup and
// PlayUnit do. Null means out of memory, with nothing listed.
Unit* System::NewUnit()
{
    Unit* unit = LayerNew<Unit>();
    if (unit == nullptr)
        return nullptr;
    unit->system = this;
    unit->state.unit = unit;
    units.push_back(unit);
    return unit;
}

// Only takes the unit off the list; freeing it is up to the caller. A unit that isn't listed
// changes nothing.
void System::ForgetUnit(Unit* unit) { units.erase(std::remove(units.begin(), units.end(), unit), units.end()); }

void System::ForgetGroup(ChannelGroup* group)
{
    groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
}

// ---- Configuration ---------------------------------------------------------------------------

int32_t System::SetFileCallbacks(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                                 FileSeekCallback seek, FileAsyncReadCallback asyncRead,
                                 FileAsyncCancelCallback asyncCancel, int32_t blockAlign)
{
    // Reads are synchronous here; the asynchronous pair and the alignment have no use.
    (void)asyncRead, (void)asyncCancel, (void)blockAlign;
    fileOpen = open;
    fileClose = close;
    fileRead = read;
    fileSeek = seek;
    return Result::Ok;
}

int32_t System::GetVersion(uint32_t* version) const
{
    if (version == nullptr)
        return Result::InvalidParameter;
    *version = LayerVersion;
    return Result::Ok;
}

int32_t System::SetStreamBufferSize(uint32_t size, uint32_t unit)
{
    // Accepts sizes in bytes only; any other unit and a size of zero are refused, leaving the old
    // size in place.
    if (unit != StreamBufferUnitBytes || size == 0)
        return Result::InvalidParameter;
    streamBufferSize = size;
    return Result::Ok;
}

int32_t System::SetCallback(SystemCallback function)
{
    // A single function is kept, and a new one replaces it. Null turns the reports off, because
    // Update checks for it before calling.
    callback = function;
    return Result::Ok;
}

int32_t System::Set3DRolloffCallback(DistanceCallback function)
{
    distanceCallback = function;
    return Result::Ok;
}

int32_t System::SetOutput(OutputType type)
{
    if (initialised)
        return Result::AlreadyInitialised;
    if (type < OutputType::AutoDetect || type > OutputType::Scripted)
        return Result::InvalidParameter;
    // Another type drops the old output and goes back to driver 0, because a driver index means
    // something only within one output's list. Setting the same type again keeps both.
    if (type != outputType) {
        LayerDelete(output);
        output = nullptr;
        outputType = type;
        driver = 0;
    }
    return Result::Ok;
}

int32_t System::GetOutput(OutputType* type) const
{
    if (type == nullptr)
        return Result::InvalidParameter;
    *type = outputType;
    return Result::Ok;
}

// Creates the output when it is first needed, so asking for drivers works before Init. AutoDetect
// is replaced by Device for good at that point, and GetOutput reports Device from then on.
int32_t System::ResolveOutput()
{
    if (output != nullptr)
        return Result::Ok;
    // The platform's device; without one it lists no driver and the owner picks no sound.
    if (outputType == OutputType::AutoDetect)
        outputType = OutputType::Device;
    output = CreateOutput(outputType);
    return output != nullptr ? Result::Ok : Result::OutOfMemory;
}

Output* System::CurrentOutput() { return ResolveOutput() == Result::Ok ? output : nullptr; }

int32_t System::GetNumDrivers(int32_t* count)
{
    if (count == nullptr)
        return Result::InvalidParameter;
    Output* current = CurrentOutput();
    if (current == nullptr)
        return Result::OutOfMemory;
    return current->GetNumDrivers(count);
}

int32_t System::GetDriverInfo(int32_t index, char* name, int32_t size, AudioGuid* guid)
{
    Output* current = CurrentOutput();
    if (current == nullptr)
        return Result::OutOfMemory;
    DriverRecord record;
    const int32_t result = current->GetDriver(index, &record);
    if (result != Result::Ok)
        return result;
    // The copy is limited by the smaller of the caller's buffer and the record's name field, so
    // neither is overrun.
    if (name != nullptr && size > 0)
        CopyName(name, record.name, std::min(size, DriverNameSize));
    if (guid != nullptr)
        *guid = record.guid;
    return Result::Ok;
}

int32_t System::GetDriverCaps(int32_t index, uint32_t* caps, int32_t* rate, int32_t* mode)
{
    Output* current = CurrentOutput();
    if (current == nullptr)
        return Result::OutOfMemory;
    DriverRecord record;
    const int32_t result = current->GetDriver(index, &record);
    if (result != Result::Ok)
        return result;
    if (caps != nullptr)
        *caps = record.caps;
    if (rate != nullptr)
        *rate = record.sampleRate;
    if (mode != nullptr)
        *mode = record.speakerMode;
    return Result::Ok;
}

int32_t System::GetDriver(int32_t* index) const
{
    if (index == nullptr)
        return Result::InvalidParameter;
    *index = driver;
    return Result::Ok;
}

int32_t System::SetDriver(int32_t index)
{
    Output* current = CurrentOutput();
    if (current == nullptr)
        return Result::OutOfMemory;
    // Starts at zero so that every index is refused if the output leaves the count unfilled.
    int32_t count = 0;
    current->GetNumDrivers(&count);
    if (index < 0 || index >= count)
        return Result::InvalidParameter;
    // Before Init the choice is only checked and remembered; Init passes it on through
    // StartOutput.
    if (!initialised) {
        const int32_t result = current->CheckDriver(index);
        if (result == Result::Ok)
            driver = index;
        return result;
    }
    // The running output is stopped before the new driver is checked and started. Clearing the
    // flag at once keeps MixFrames and Close from treating a stopped output as running if the
    // switch ends early.
    if (outputRunning) {
        current->Stop();
        outputRunning = false;
    }
    const int32_t result = current->CheckDriver(index);
    if (result != Result::Ok)
        return result;
    driver = index;
    return StartOutput();
}

int32_t System::SetSpeakerMode(int32_t mode)
{
    if (initialised)
        return Result::AlreadyInitialised;
    if (ChannelsOfSpeakerMode(mode) == 0)
        return Result::InvalidParameter;
    Output* current = CurrentOutput();
    if (current == nullptr)
        return Result::OutOfMemory;
    const int32_t result = current->CheckSpeakerMode(mode);
    if (result == Result::Ok)
        speakerMode = mode;
    return result;
}

int32_t System::GetSpeakerMode(int32_t* mode) const
{
    if (mode == nullptr)
        return Result::InvalidParameter;
    *mode = speakerMode;
    return Result::Ok;
}

int32_t System::SetDSPBufferSize(uint32_t length, int32_t count)
{
    if (initialised)
        return Result::AlreadyInitialised;
    // The block length may be any number from 16 to 16384 and need not be a power of two.
    if (length < 16 || length > 16384 || count < 2 || count > 16)
        return Result::InvalidParameter;
    blockLength = length;
    blockCount = count;
    return Result::Ok;
}

int32_t System::GetDSPBufferSize(uint32_t* length, int32_t* count) const
{
    if (length != nullptr)
        *length = blockLength;
    if (count != nullptr)
        *count = blockCount;
    return Result::Ok;
}

int32_t System::SetSoftwareFormat(int32_t rate, int32_t format, int32_t outChannels, int32_t maxInput,
                                  int32_t resamplerKind)
{
    if (initialised)
        return Result::AlreadyInitialised;
    // An outChannels of 0 is allowed and means that Init takes the count from the speaker mode.
    // The format is checked for its range but not kept, since the mix is in floats and
    // GetSoftwareFormat reports that.
    if (rate < 8000 || rate > 192000 || format < 1 || format > 5 || outChannels < 0 || outChannels > 8 ||
        maxInput < 1 || maxInput > 16)
        return Result::InvalidParameter;
    Output* current = CurrentOutput();
    if (current == nullptr)
        return Result::OutOfMemory;
    const int32_t result = current->CheckSampleRate(rate);
    if (result != Result::Ok)
        return result;
    sampleRate = rate;
    outputChannels = outChannels;
    maxInputChannels = maxInput;
    resampler = resamplerKind;
    return Result::Ok;
}

int32_t System::GetSoftwareFormat(int32_t* rate, int32_t* format, int32_t* outChannels, int32_t* maxInput,
                                  int32_t* resamplerKind, int32_t* bits)
{
    int32_t current = sampleRate;
    // A rate of 0 means none was chosen, so the driver's own rate is reported, or 48000 if the
    // driver can't be asked. Init uses this same path to settle sampleRate.
    if (current == 0) {
        int32_t driverRate = 48000;
        if (GetDriverCaps(driver, nullptr, &driverRate, nullptr) != Result::Ok)
            driverRate = 48000;
        current = driverRate;
    }
    if (rate != nullptr)
        *rate = current;
    if (format != nullptr)
        *format = SampleFormatFloat;
    if (outChannels != nullptr)
        *outChannels = initialised ? outputChannels : ChannelsOfSpeakerMode(speakerMode);
    if (maxInput != nullptr)
        *maxInput = maxInputChannels;
    if (resamplerKind != nullptr)
        *resamplerKind = resampler;
    if (bits != nullptr)
        *bits = 32;
    return Result::Ok;
}

int32_t System::SetSoftwareChannels(int32_t count)
{
    if (initialised)
        return Result::AlreadyInitialised;
    if (count < 0 || count > 4096)
        return Result::InvalidParameter;
    softwareChannels = count;
    return Result::Ok;
}

int32_t System::GetSoftwareChannels(int32_t* count) const
{
    if (count == nullptr)
        return Result::InvalidParameter;
    *count = softwareChannels;
    return Result::Ok;
}

// ---- Running ---------------------------------------------------------------------------------

int32_t System::Init(int32_t maxChannels, uint32_t flags, void* extra)
{
    (void)flags, (void)extra;
    if (initialised)
        return Result::AlreadyInitialised;
    if (maxChannels < 1 || maxChannels > 4095)
        return Result::InvalidParameter;
    // A script can make Init fail a set number of times: with initRefusals at 2, the first two
    // calls answer OutputFailed and the third goes on. The count is taken before any state
    // changes.
    if (OutputScript* script = GetOutputScript(); script != nullptr && script->initRefusals > 0) {
        --script->initRefusals;
        return Result::OutputFailed;
    }
    if (ResolveOutput() != Result::Ok)
        return Result::OutOfMemory;
    if (sampleRate == 0)
        GetSoftwareFormat(&sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Settled before the history is reset and the output starts, because both use it. Speaker mode
    // FivePointOne, for example, gives 6.
    if (outputChannels == 0)
        outputChannels = ChannelsOfSpeakerMode(speakerMode);
    virtualChannels = maxChannels;
    // Channels survive Close, so a second Init adds only those still lacking. A lower count than
    // before doesn't shrink the pool.
    while (channels.size() < static_cast<size_t>(softwareChannels)) {
        auto* channel = LayerNew<Channel>();
        if (channel == nullptr)
            return Result::OutOfMemory;
        channel->system = this;
        channels.push_back(channel);
    }
    clock.store(0, std::memory_order_relaxed);
    {
        Lock lock(graphLock);
        history.Reset(outputChannels);
    }
    // A device output may call MixBlock from its thread as soon as it starts, so channels, clock
    // and history must all be ready by now.
    const int32_t result = StartOutput();
    if (result != Result::Ok)
        return result;
    // The sound devices' inputs are listed with the device output; the test outputs record
    // only from the drivers a test adds.
    if (outputType == OutputType::Device)
        RefreshDeviceRecordDrivers();
    // Set last, so a failure above leaves the system uninitialised and Init can be tried again
    // with the channels already made.
    initialised = true;
    return Result::Ok;
}

// Hands the settled configuration to the output, with this system as its mixer. Whatever error the
// output gives, the caller sees OutputFailed, and outputRunning is set only on success. The output
// must exist already; Init and SetDriver see to that.
int32_t System::StartOutput()
{
    OutputFormat format;
    format.driver = driver;
    format.sampleRate = sampleRate;
    format.channels = outputChannels;
    format.blockLength = blockLength;
    if (output->Start(format, *this) != Result::Ok)
        return Result::OutputFailed;
    outputRunning = true;
    return Result::Ok;
}

int32_t System::Close()
{
    if (!initialised)
        return Result::Ok;
    // Outside the graph lock: the output's thread may be waiting for it.
    if (outputRunning)
        output->Stop();
    outputRunning = false;
    for (const Recording& recording : recordings)
        RecordDrivers()[size_t(recording.driver)]->Close();
    recordings.clear();
    {
        // All playing channels are unlinked under one lock, and their owners are told only after
        // it is released, so an end callback may call back into the system.
        Lock lock(graphLock);
        for (Channel* channel : channels)
            if (channel->playing)
                StopChannelLocked(channel);
    }
    // Channels end like stopped ones: their owners hear of it.
    for (Channel* channel : channels) {
        if (channel->voice != nullptr)
            FinishSoundChannel(channel);
        else
            FinishUnitChannel(channel);
    }
    // Cleared after the end callbacks, so the system still counts as initialised while they run.
    initialised = false;
    // The configuration starts again from the output's own values.
    outputChannels = 0;
    return Result::Ok;
}

int32_t System::Update()
{
    if (output == nullptr)
        return Result::Ok;
    // Asked on every update, even without a callback, because asking also resets the change. It
    // would otherwise be reported late to a callback set afterwards.
    bool changed = output->TakeDriverListChange();
    if (OutputScript* script = GetOutputScript(); script != nullptr && script->driverListChanged) {
        // The script's flag is cleared whichever output is in use, but it counts as a change only
        // for the scripted one.
        script->driverListChanged = false;
        changed = changed || outputType == OutputType::Scripted;
    }
    if (changed && callback != nullptr)
        callback(this, SystemCallbackKind::DriverListChanged, nullptr, nullptr);
    if (initialised) {
        UpdateSounds();
        UpdateReverbs();
        UpdateRecordings();
    }
    // Checked at the end, so sounds, reverbs and recordings are still updated in a call that
    // reports a lost device.
    if (initialised && output->DeviceLost())
        return Result::UpdateRefused;
    return Result::Ok;
}

int32_t System::GetDSPClock(uint64_t* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = clock.load(std::memory_order_relaxed);
    return Result::Ok;
}

int32_t System::GetMasterChannelGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return Result::InvalidParameter;
    *group = master;
    return Result::Ok;
}

int32_t System::CreateChannelGroup(const char* name, ChannelGroup** out)
{
    if (out == nullptr)
        return Result::InvalidParameter;
    *out = nullptr;
    auto* group = LayerNew<ChannelGroup>();
    if (group == nullptr)
        return Result::OutOfMemory;
    Unit* head = nullptr;
    {
        // The head and the list entry are made under one lock. If there is no head, the group was
        // never listed and can simply be deleted.
        Lock lock(graphLock);
        head = NewUnit();
        if (head != nullptr)
            groups.push_back(group);
    }
    if (head == nullptr) {
        LayerDelete(group);
        return Result::OutOfMemory;
    }
    // Filled in without the lock: the head isn't connected to anything until AddGroup, so the mix
    // can't reach it yet.
    head->role = Unit::Role::Fader;
    CopyName(head->description.name, "Group fader", 32);
    group->system = this;
    group->head = head;
    head->headOf = group;
    CopyName(group->name, name != nullptr ? name : "", sizeof(group->name));
    // A new group plays into the master group until it is added elsewhere.
    const int32_t result = master->AddGroup(group);
    if (result != Result::Ok) {
        group->Release();
        return result;
    }
    *out = group;
    return Result::Ok;
}

int32_t System::CreateUnit(const UnitDescription* description, Unit** out)
{
    if (description == nullptr || out == nullptr || description->parameterCount < 0 ||
        (description->parameterCount > 0 && description->parameters == nullptr))
        return Result::InvalidParameter;
    *out = nullptr;
    Unit* unit = nullptr;
    {
        Lock lock(graphLock);
        unit = NewUnit();
    }
    if (unit == nullptr)
        return Result::OutOfMemory;
    // The description is copied, so the caller's record may go away after the call. The array
    // behind parameters is not copied with it.
    unit->description = *description;
    unit->description.name[sizeof(unit->description.name) - 1] = 0;
    unit->userData = description->userData;
    if (description->create != nullptr) {
        // Called without the graph lock, so the callback may use methods that take it. The unit
        // isn't connected yet, so it is created before it can be mixed.
        const int32_t created = description->create(&unit->state);
        if (created != Result::Ok) {
            // Released without its release callback: it never came to exist for its owner.
            unit->description.release = nullptr;
            unit->Release();
            return Result::PluginOrDiagnostic;
        }
    }
    *out = unit;
    return Result::Ok;
}

int32_t System::CreateUnitByType(UnitType type, Unit** out)
{
    if (out == nullptr)
        return Result::InvalidParameter;
    if (const UnitDescription* builtIn = BuiltInUnitDescription(type))
        return CreateUnit(builtIn, out);
    if (type != UnitType::Mixer && type != UnitType::MixPoint)
        return Result::InvalidParameter;
    // Mixer and MixPoint have no built-in description. They get one without a create callback or
    // user data, and the role set afterwards tells them apart from described units.
    UnitDescription description;
    CopyName(description.name, "Mixer", sizeof(description.name));
    const int32_t result = CreateUnit(&description, out);
    if (result == Result::Ok)
        (*out)->role = Unit::Role::Mixer;
    return result;
}

int32_t System::PlayUnit(Unit* unit, ChannelGroup* group, bool paused, Channel** out)
{
    // A unit can play on one channel at a time, and the faders that head groups and channels can't
    // be played. StopChannelLocked clears unit->channel, after which the unit may be played again.
    if (unit == nullptr || unit->system != this || unit->group != nullptr || unit->channel != nullptr ||
        (unit->role != Unit::Role::Described && unit->role != Unit::Role::Mixer))
        return Result::InvalidParameter;
    if (!initialised)
        return Result::NotInitialised;
    ChannelGroup* target = group != nullptr ? group : master;
    Channel* channel = nullptr;
    Unit* fader = nullptr;
    {
        Lock lock(graphLock);
        // Takes the first idle channel and never cuts off a playing one, so a full pool answers
        // NoFreeChannel.
        for (Channel* candidate : channels) {
            if (!candidate->playing) {
                channel = candidate;
                break;
            }
        }
        if (channel == nullptr)
            return Result::NoFreeChannel;
        // A channel gets its fader on its first unit and keeps it when it stops. The volume,
        // callback and user data are therefore reset below, or the last use would leak into this
        // one.
        if (channel->fader == nullptr) {
            channel->fader = NewUnit();
            if (channel->fader == nullptr)
                return Result::OutOfMemory;
            channel->fader->role = Unit::Role::Fader;
            channel->fader->channel = channel;
            CopyName(channel->fader->description.name, "Channel fader", 32);
        }
        fader = channel->fader;
        fader->volume = 1.0f;
        channel->unit = unit;
        channel->group = target;
        channel->paused = paused;
        channel->startTick = 0;
        channel->playing = true;
        channel->callback = nullptr;
        channel->userData = nullptr;
        unit->channel = channel;
    }
    // The connections are made after the lock is released, in the order unit, fader, group head.
    // The paused flag is already set by then, so a unit started paused is paused before it can be
    // reached.
    fader->AddInput(unit, nullptr);
    target->head->AddInput(fader, nullptr);
    if (out != nullptr)
        *out = channel;
    return Result::Ok;
}

void System::FinishUnitChannel(Channel* channel)
{
    ChannelCallback callback = nullptr;
    {
        // The callback is taken out and cleared under the lock but called after it. Its end is
        // thus reported once, and a second call for the same channel finds nothing to do.
        Lock lock(graphLock);
        callback = channel->callback;
        channel->callback = nullptr;
    }
    if (callback != nullptr)
        callback(channel, ChannelCallbackKind::End, nullptr, nullptr);
}

void System::StopChannelLocked(Channel* channel)
{
    // The graph lock is held: unlink the fader's connections directly.
    Unit* fader = channel->fader;
    // Each connection is listed at both of its ends. It must leave the other unit's list as well
    // before it is deleted, or that unit would keep a pointer to freed memory.
    for (auto* list : {&fader->inputs, &fader->outputs}) {
        while (!list->empty()) {
            Connection* connection = list->back();
            list->pop_back();
            if (list == &fader->inputs)
                fader->Unlink(connection->input->outputs, connection);
            else
                fader->Unlink(connection->output->inputs, connection);
            LayerDelete(connection);
        }
    }
    // Frees both sides for reuse: the unit can be played again and the channel counts as idle. The
    // fader stays with the channel, now without connections.
    if (channel->unit != nullptr)
        channel->unit->channel = nullptr;
    channel->unit = nullptr;
    channel->group = nullptr;
    channel->playing = false;
}

int32_t System::Set3DSettings(float doppler, float distance, float rolloff)
{
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    // The distance factor must be above zero, while the two scales may be zero.
    if (!(doppler >= 0.0f) || !(distance > 0.0f) || !(rolloff >= 0.0f))
        return Result::InvalidParameter;
    dopplerScale = doppler;
    distanceFactor = distance;
    rolloffScale = rolloff;
    return Result::Ok;
}

int32_t System::Get3DSettings(float* doppler, float* distance, float* rolloff) const
{
    if (doppler != nullptr)
        *doppler = dopplerScale;
    if (distance != nullptr)
        *distance = distanceFactor;
    if (rolloff != nullptr)
        *rolloff = rolloffScale;
    return Result::Ok;
}

int32_t System::Set3DListenerAttributes(int32_t index, const float* position, const float* velocity,
                                        const float* forward, const float* up)
{
    if (index != 0)
        return Result::InvalidParameter;
    // The order here is the row order of listener; UpdateReverbs reads row 0 as the position. A
    // null vector keeps its old value.
    const float* vectors[4] = {position, velocity, forward, up};
    for (int32_t which = 0; which < 4; ++which)
        if (vectors[which] != nullptr)
            std::memcpy(listener[which], vectors[which], sizeof(listener[which]));
    return Result::Ok;
}

// ---- Mixing ----------------------------------------------------------------------------------

int32_t System::MixFrames(uint32_t frames, float* out)
{
    if (!initialised || !outputRunning)
        return Result::NotInitialised;
    if (!output->MixesOnCaller())
        return Result::BadCommand;
    const auto channelCount = static_cast<uint32_t>(outputChannels);
    // Without a target the blocks are still mixed, each into the same scratch block, so clock and
    // history move on and the samples are dropped.
    if (out == nullptr) {
        scratch.resize(static_cast<size_t>(blockLength) * channelCount);
    }
    uint32_t done = 0;
    while (done < frames) {
        // No block is longer than blockLength. With 1024, a request for 2500 frames is mixed as
        // 1024, 1024 and 452. The lock is taken anew for each block.
        const uint32_t block = std::min(blockLength, frames - done);
        MixBlock(out != nullptr ? out + static_cast<size_t>(done) * channelCount : scratch.data(), block);
        done += block;
    }
    return Result::Ok;
}

void System::MixBlock(float* out, uint32_t frames)
{
    Lock lock(graphLock);
    MixBlockLocked(out, frames);
}

void System::MixBlockLocked(float* out, uint32_t frames)
{
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(outputChannels);
    RankVoices();
    // Each block pulls the graph with a new number, so numbers are never repeated from one block
    // to the next. A null answer means there is nothing to hear and becomes silence.
    const float* mixed = outputUnit->Pull(++blockNumber, frames);
    if (mixed != nullptr)
        std::memcpy(out, mixed, samples * sizeof(float));
    else
        std::fill(out, out + samples, 0.0f);
    // Silent blocks are recorded and counted too, so the history and the clock keep pace with the
    // output. The clock counts frames, not samples: a stereo block of 1024 adds 1024.
    history.Append(out, frames);
    clock.fetch_add(frames, std::memory_order_relaxed);
}

// ---- Waveform and spectrum -------------------------------------------------------------------

int32_t System::GetWaveData(float* wave, int32_t count, int32_t channel)
{
    if (wave == nullptr || count < 1 || uint32_t(count) > OutputHistory::Capacity)
        return Result::InvalidParameter;
    if (!initialised)
        return Result::NotInitialised;
    // The history is written by the mix, so it is read under the same lock. A false from Latest,
    // such as for a request it can't serve, becomes InvalidParameter.
    Lock lock(graphLock);
    return history.Latest(channel, uint32_t(count), wave) ? Result::Ok : Result::InvalidParameter;
}

int32_t System::GetSpectrum(float* spectrum, int32_t count, int32_t channel, int32_t window)
{
    // The last test lets only powers of two through: 512 & 511 is 0, but 96 & 95 is 64 and is
    // refused.
    if (spectrum == nullptr || count < 64 || count > 8192 || (count & (count - 1)) != 0)
        return Result::InvalidParameter;
    if (!initialised)
        return Result::NotInitialised;
    // A spectrum of count values is worked out from twice as many samples, so 512 needs the latest
    // 1024. The buffer is allocated before the lock and the transform runs after it, so the mix
    // waits only for the copy.
    std::vector<float, LayerAllocator<float>> latest(size_t(count) * 2);
    {
        Lock lock(graphLock);
        if (!history.Latest(channel, uint32_t(count) * 2, latest.data()))
            return Result::InvalidParameter;
    }
    return ComputeSpectrum(latest.data(), uint32_t(count) * 2, window, spectrum);
}

}  // namespace AudioEngine

namespace AudioEngine {

// ---- 3D reverbs ------------------------------------------------------------------------------

namespace {

// Turns hundredths of a decibel into a linear gain: 0 gives 1, -2000 gives 0.1, and -10000 or less
// gives exactly 0, which UpdateReverbs takes as no send at all.
float SendGain(int32_t millibels) { return millibels <= -10000 ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f); }

}  // namespace

int32_t System::CreateReverb3D(Reverb3D** out)
{
    if (out == nullptr)
        return Result::InvalidParameter;
    *out = nullptr;
    // The first reverb makes the unit that all of them share. CreateUnit fills reverbUnit only on
    // success, so after a failure the next call tries again.
    if (reverbUnit == nullptr) {
        UnitDescription description = *BuiltInUnitDescription(UnitType::Reverb);
        CopyName(description.name, Reverb3DUnitName, sizeof(description.name));
        const int32_t made = CreateUnit(&description, &reverbUnit);
        if (made != Result::Ok)
            return made;
        // Wet only: the dry sound reaches the output through the groups.
        reverbUnit->SetParameter(ReverbParameter::DryLevel, -10000.0f);
        // The room level starts at its floor, so the unit stays silent until UpdateReverbs finds a
        // reverb that weighs something.
        reverbUnit->SetParameter(ReverbParameter::Room, -10000.0f);
        outputUnit->AddInput(reverbUnit, nullptr);
    }
    Reverb3D* reverb = LayerNew<Reverb3D>();
    if (reverb == nullptr)
        return Result::OutOfMemory;
    reverb->system = this;
    reverbs.push_back(reverb);
    *out = reverb;
    return Result::Ok;
}

int32_t System::ReleaseReverb3D(Reverb3D* reverb)
{
    // The pointer is only compared until it is found in the list, so one that was already released
    // gets InvalidHandle without being read.
    const auto at = std::find(reverbs.begin(), reverbs.end(), reverb);
    if (at == reverbs.end())
        return Result::InvalidHandle;
    reverbs.erase(at);
    LayerDelete(reverb);
    if (reverbs.empty() && reverbUnit != nullptr) {
        Unit* unit = reverbUnit;
        // Cleared before the unit is released, so UpdateReverbs and CreateReverb3D see that there
        // is no shared unit any more.
        reverbUnit = nullptr;
        unit->Release();
    }
    return Result::Ok;
}

void System::UpdateReverbs()
{
    if (reverbUnit == nullptr)
        return;
    const Reverb3D* loudest = nullptr;
    float weight = 0.0f;
    for (const Reverb3D* reverb : reverbs) {
        const float candidate = reverb->WeightAt(listener[0]);
        // A strict comparison from zero: reverbs without weight are never picked, and of two equal
        // ones the earlier in the list wins. The logarithm below therefore never gets zero.
        if (candidate > weight) {
            weight = candidate;
            loudest = reverb;
        }
    }
    if (loudest == nullptr) {
        reverbUnit->SetParameter(ReverbParameter::Room, -10000.0f);
    } else {
        const ReverbProperties& p = loudest->properties;
        // The weight lowers the room level in hundredths of a decibel. A room of -1000 at weight
        // 0.5 becomes about -1602, and a weight of 1 leaves it unchanged. The result stops at
        // -10000.
        const float room = std::max(float(p.room) + 2000.0f * std::log10(weight), -10000.0f);
        // The position in this array is the parameter number passed to SetParameter, so its order
        // must match that of ReverbParameter.
        const float values[ReverbParameter::Count] = {
            -10000.0f,           room,        float(p.roomHF),  p.decayTime,      p.decayHFRatio,
            float(p.reflections), p.reflectionsDelay, float(p.reverb), p.reverbDelay, p.diffusion,
            p.density,           p.hfReference, float(p.roomLF), p.lfReference};
        for (int32_t index = 0; index < ReverbParameter::Count; ++index)
            reverbUnit->SetParameter(index, values[index]);
    }
    // Each playing sound channel sends to the reverb at its room level.
    for (Channel* channel : channels) {
        if (!channel->playing || channel->settings == nullptr || channel->fader == nullptr)
            continue;
        // With no reverb in reach the gain is 0 for every channel, which removes the sends below
        // instead of feeding a silent unit.
        const float gain = loudest != nullptr ? SendGain(channel->settings->reverb[1]) : 0.0f;
        Connection* send = nullptr;
        // The send is an additional connection from the channel's fader, beside the one to its
        // group. Looking for it first keeps a channel from being connected again on each update.
        for (Connection* connection : channel->fader->outputs)
            if (connection->output == reverbUnit)
                send = connection;
        if (gain <= 0.0f) {
            if (send != nullptr)
                reverbUnit->DisconnectFrom(channel->fader);
        } else if (send != nullptr) {
            // An existing send only gets its new level, so a changing gain doesn't touch the
            // graph's connections.
            send->SetMix(gain);
        } else if (reverbUnit->AddInput(channel->fader, &send) == Result::Ok && send != nullptr) {
            send->SetMix(gain);
        }
    }
}

}  // namespace AudioEngine
