/*
 * Chooses the compiled variant that best fits a requested set of keywords and remembers the
 * answer. A lookup tries the cache, then scores the variants, then makes sure the winner has a
 * device program before the answer is cached. The programs and their keyword sets sit in parallel
 * arrays, so additions and removals must change both in step. When a device program fails, keyword
 * sets go on a failed list that later scans skip, and the failing answer stays out of the cache so
 * the next lookup scans again.
 */
#include "graphics/shaders/shader_program_set.h"

#include <xxhash.h>

#include <climits>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/sub_program_description.h"

namespace {

// The calling thread's device counts first, then the main one. Having neither is treated like the
// null device, so a missing device program is not taken for a failure there.
bool OnNullDevice()
{
    const GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        device = GetMainGraphicsDevice();
    return device == nullptr || device->GetDeviceType() == GraphicsDeviceType::Null;
}

bool Holds(const DynamicArray<ShaderKeywordSet>& sets, const ShaderKeywordSet& set)
{
    for (const ShaderKeywordSet& held : sets)
        if (held == set)
            return true;
    return false;
}

// With negateB set this counts the keywords of a that b lacks; otherwise it counts those they
// share.
int32_t CountAnd(const ShaderKeywordSet& a, const ShaderKeywordSet& b, bool negateB)
{
    ShaderKeywordSet both;
    for (int32_t word = 0; word < ShaderKeywordWordCount; ++word)
        both.words[word] = a.words[word] & (negateB ? ~b.words[word] : b.words[word]);
    return both.Count();
}

}  // namespace

uint32_t HashKeywordSet(const ShaderKeywordSet& set)
{
    return XXH32(set.words, sizeof(set.words), ShaderKeywordHashSeed);
}

// For requested {1, 2}, variant {1} scores 1, the empty variant 0, and {1, 2, 3} scores 2 - 16 =
// -14. A keyword nobody asked for thus weighs more than several missing ones.
int32_t ScoreVariant(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant)
{
    const int32_t matched = CountAnd(requested, variant, false);
    const int32_t extra = CountAnd(variant, requested, true);
    return matched - 16 * extra;
}

ShaderProgramSet* ShaderProgramSet::Create(const std::vector<SubProgramDescription>& descriptions, int32_t stage,
                                           int32_t stateValue, PropertyIdSet* passPropertyIds, const Shader* shader,
                                           bool makeFirstNow)
{
    auto* set = new ShaderProgramSet(uint32_t(descriptions.size()), stage);
    set->stateValue = stateValue;
    for (const SubProgramDescription& description : descriptions) {
        ShaderProgram* program = ShaderProgram::Create(description, passPropertyIds, shader);
        if (program == nullptr)
            continue;
        // Made before AddProgram so that its check sees the result. The test is on programs kept,
        // not on the description's position: if the first one is refused or dropped as failed, the
        // next is made at once too.
        if (makeFirstNow && set->programs.Size() == 0)
            program->EnsureDeviceProgram();
        set->AddProgram(program);
    }
    return set;
}

ShaderProgramSet::ShaderProgramSet(uint32_t capacity, int32_t stageIndex) : stage(stageIndex)
{
    programs.Reserve(capacity);
    keywordSets.Reserve(capacity);
}

ShaderProgramSet::~ShaderProgramSet()
{
    for (ShaderProgram* program : programs)
        if (program != nullptr)
            ReleaseShaderProgram(program);
}

void ShaderProgramSet::Release()
{
    // fetch_sub gives the count before the decrement, so 1 means this was the last reference. The
    // acquire-release order makes the other holders' earlier writes visible before the delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void ShaderProgramSet::AddProgram(ShaderProgram* program)
{
    hasAdded = 1;
    // A null device program only means it has not been made yet, and such a program is kept. Only
    // one that exists and is invalid is dropped.
    if (program->GetDeviceProgram() != nullptr && !program->GetDeviceProgram()->IsValid() && !OnNullDevice()) {
        MarkFailed(program->GetKeywords());
        delete program;
        return;
    }
    programs.PushBack(program);
    keywordSets.PushBack(program->GetKeywords());
}

int32_t ShaderProgramSet::FindBestMatch(const ShaderKeywordSet& requested, const DynamicArray<ShaderKeywordSet>& sets,
                                        const DynamicArray<ShaderKeywordSet>& failed)
{
    int32_t best = -1;
    int32_t bestScore = INT32_MIN;
    for (uint32_t index = 0; index < sets.Size(); ++index) {
        const int32_t score = ScoreVariant(requested, sets[index]);
        // The comparison is strict, so on a tie the lower index stays. The failed list is searched
        // only for a would-be winner, and a skipped variant leaves bestScore alone so a lower one
        // can still win. With scores 0, 1 and -14 index 1 wins; if that variant has failed, index
        // 0 does.
        if ((best == -1 || score > bestScore) && !Holds(failed, sets[index])) {
            best = int32_t(index);
            bestScore = score;
        }
    }
    return best;
}

ShaderProgram* ShaderProgramSet::FindBestProgram(const ShaderKeywordSet& requested)
{
    ReadSpinLockScope scope(arraysLock);
    const int32_t index = FindBestMatch(requested, keywordSets, failedKeywordSets);
    return index >= 0 ? programs[uint32_t(index)] : nullptr;
}

// Must be called without arraysLock held, because MarkFailed takes it for writing. On success the
// status is left untouched, so the caller sets it to Ok beforehand.
void ShaderProgramSet::ValidateProgram(ShaderProgram* program, const ShaderKeywordSet& requested,
                                       ShaderKeywordSet* outSet, int32_t* status)
{
    program->EnsureDeviceProgram();
    if (program->HasValidDeviceProgram() || OnNullDevice())
        return;
    MarkFailed(requested);
    if (outSet != nullptr) {
        MarkFailed(program->GetKeywords());
        *outSet = program->GetKeywords();
    }
    *status = ShaderProgramStatus::DeviceProgramFailed;
}

ShaderProgram* ShaderProgramSet::GetProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* outSet,
                                            int32_t* status)
{
    int32_t localStatus = ShaderProgramStatus::Ok;
    // Binding to a local when status is null lets the rest of the method write and test the result
    // without checking the pointer.
    int32_t& result = status != nullptr ? *status : localStatus;
    result = ShaderProgramStatus::Ok;
    if (stateValue == -1 && programs.Size() == 0)
        return nullptr;
    const uint32_t hash = HashKeywordSet(requested);
    ShaderProgram* cached = nullptr;
    if (cache.Find(requested, hash, &cached))
        return cached;
    ShaderProgram* program = FindBestProgram(requested);
    if (program != nullptr) {
        ValidateProgram(program, requested, outSet, &result);
        // Leaves before the insertion; a cached entry would keep returning the failed program and
        // no other variant would be tried.
        if (result == ShaderProgramStatus::DeviceProgramFailed)
            return program;
    }
    WriteSpinLockScope scope(cacheInsertLock);
    // A null program is inserted as well, so the answer that nothing fits is remembered too.
    cache.Insert(requested, hash, program);
    return program;
}

void ShaderProgramSet::MarkFailed(const ShaderKeywordSet& set)
{
    WriteSpinLockScope scope(arraysLock);
    // The search and the append share one exclusive lock, so two threads reporting the same set
    // cannot both add it.
    if (!Holds(failedKeywordSets, set))
        failedKeywordSets.PushBack(set);
}

void ShaderProgramSet::RemoveKeywordSets(const std::vector<ShaderKeywordSet>& sets)
{
    {
        // The cache holds plain pointers to the programs released below, so it is emptied first.
        WriteSpinLockScope scope(cacheInsertLock);
        cache.Clear();
    }
    for (const ShaderKeywordSet& removed : sets) {
        uint32_t index = 0;
        while (index < keywordSets.Size()) {
            if (!(keywordSets[index] == removed)) {
                ++index;
                continue;
            }
            if (programs[index] != nullptr)
                ReleaseShaderProgram(programs[index]);
            // The last entry fills the gap and index stays put, since the moved entry has not been
            // tested yet. Removing A from {A, B, C} gives {C, B}, and C is examined next. The
            // order of variants can change, and with it which one wins a tie.
            const uint32_t last = keywordSets.Size() - 1;
            programs[index] = programs[last];
            keywordSets[index] = keywordSets[last];
            programs.Resize(last);
            keywordSets.Resize(last);
        }
    }
    // Raised even when no set matched, because the cache was emptied in any case.
    generation.fetch_add(1, std::memory_order_acq_rel);
}

bool ShaderProgramSet::ContainsAnyKeywordSet(const std::vector<ShaderKeywordSet>& sets) const
{
    for (const ShaderKeywordSet& set : sets)
        if (Holds(keywordSets, set))
            return true;
    return false;
}

// Works the flag out afresh from the variants held now. AddProgram and RemoveKeywordSets do not
// update it, so it has to be called after them.
void ShaderProgramSet::ComputeKeywordFlag()
{
    usesKeywords5To7 = 0;
    for (const ShaderKeywordSet& set : keywordSets)
        if (set.IsEnabled(5) || set.IsEnabled(6) || set.IsEnabled(7))
            usesKeywords5To7 = 1;
}

std::vector<ShaderKeywordSet> ShaderProgramSet::GetFailedKeywordSets() const
{
    ReadSpinLockScope scope(arraysLock);
    return std::vector<ShaderKeywordSet>(failedKeywordSets.begin(), failedKeywordSets.end());
}

size_t ShaderProgramSet::GetCacheSize() const
{
    return cache.Size();
}
