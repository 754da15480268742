#pragma once
// ShaderProgramSet: every compiled variant of one stage of one pass, one ShaderProgram per
// keyword combination. Binding asks it for the variant that best fits the keywords enabled now:
// the answer comes from a cache keyed by the requested set (with its XXH32), or from a scan that
// scores each variant by the keywords it shares minus 16 times the keywords it adds, skipping
// variants whose device program failed. A variant's device program is made on first choice.
//
// Threads: GetProgram runs on any rendering thread; a cache hit writes no shared memory
// (ProgramVariantCache) and insertions take cacheInsertLock; the scan shares arraysLock and MarkFailed takes it alone; device programs are
// made outside both. AddProgram runs before the set is shared, RemoveKeywordSets only while no
// rendering runs. Each removal raises the generation, so a cache of program pointers kept
// outside the set can tell it is stale.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/base/read_write_spin_lock.h"
#include "core/containers/dynamic_array.h"
#include "graphics/shaders/program_variant_cache.h"
#include "graphics/shaders/shader_keyword_set.h"

class PropertyIdSet;
class Shader;
class ShaderProgram;
struct SubProgramDescription;

// The seed of the keyword-set hash, fixed so cached keys compare across runs.
constexpr uint32_t ShaderKeywordHashSeed = 0x9747B287u;
// XXH32 of the set's 32 bytes.
uint32_t HashKeywordSet(const ShaderKeywordSet& set);

// The score of a variant compiled with `variant` for the requested keywords.
int32_t ScoreVariant(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant);

// What GetProgram says beside its program.
namespace ShaderProgramStatus {
constexpr int32_t Ok = 0;
// The chosen program's device program failed: it is marked failed, and the caller chooses again.
constexpr int32_t DeviceProgramFailed = 2;
}  // namespace ShaderProgramStatus

class ShaderProgramSet {
public:
    // A set of the stage's variants: each description through ShaderProgram::Create, the first
    // program's device program made at once unless makeFirstNow is false (then at its first
    // use). Its reference count is 1.
    static ShaderProgramSet* Create(const std::vector<SubProgramDescription>& descriptions, int32_t stage,
                                    int32_t stateValue, PropertyIdSet* passPropertyIds, const Shader* shader,
                                    bool makeFirstNow = true);

    ShaderProgramSet(uint32_t capacity, int32_t stage);
    virtual ~ShaderProgramSet();
    ShaderProgramSet(const ShaderProgramSet&) = delete;
    ShaderProgramSet& operator=(const ShaderProgramSet&) = delete;

    void AddReference() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference destroys the set.
    void Release();
    int32_t GetReferenceCount() const { return refCount.load(std::memory_order_relaxed); }

    // Takes ownership. A program whose device program failed is destroyed at once and its
    // keywords are marked failed (not on the null device, which builds none).
    void AddProgram(ShaderProgram* program);
    // The best variant for the keywords, from the cache or chosen and cached; null when none
    // fits. status DeviceProgramFailed: the returned program's device program failed; outSet,
    // when given, receives its keywords.
    ShaderProgram* GetProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* outSet, int32_t* status);
    ShaderProgram* FindBestProgram(const ShaderKeywordSet& requested);
    void MarkFailed(const ShaderKeywordSet& set);
    // Empties the cache and drops every variant with one of the keyword sets; raises the
    // generation.
    void RemoveKeywordSets(const std::vector<ShaderKeywordSet>& sets);
    bool ContainsAnyKeywordSet(const std::vector<ShaderKeywordSet>& sets) const;
    bool HasPrograms() const { return hasAdded != 0 && programs.Size() != 0; }
    void ComputeKeywordFlag();

    // The failed keyword sets: copied under the arrays lock.
    std::vector<ShaderKeywordSet> GetFailedKeywordSets() const;
    uint32_t GetProgramCount() const { return programs.Size(); }
    ShaderProgram* GetProgramAt(uint32_t index) const { return programs[index]; }
    const ShaderKeywordSet& GetKeywordSetAt(uint32_t index) const { return keywordSets[index]; }
    int32_t GetStateValue() const { return stateValue; }
    void SetStateValue(int32_t value) { stateValue = value; }
    int32_t GetStage() const { return stage; }
    bool UsesKeywords5To7() const { return usesKeywords5To7 != 0; }
    uint32_t GetGeneration() const { return generation.load(std::memory_order_acquire); }
    size_t GetCacheSize() const;

    // The index of the best-scoring variant not in failed, or -1.
    static int32_t FindBestMatch(const ShaderKeywordSet& requested, const DynamicArray<ShaderKeywordSet>& sets,
                                 const DynamicArray<ShaderKeywordSet>& failed);

private:
    void ValidateProgram(ShaderProgram* program, const ShaderKeywordSet& requested, ShaderKeywordSet* outSet,
                         int32_t* status);

    std::atomic<int32_t> refCount{1};
    DynamicArray<ShaderProgram*> programs{Label68};
    DynamicArray<ShaderKeywordSet> keywordSets{Label68};
    ProgramVariantCache cache;
    ReadWriteSpinLock cacheInsertLock;
    DynamicArray<ShaderKeywordSet> failedKeywordSets{Label68};
    mutable ReadWriteSpinLock arraysLock;
    int32_t stateValue = -1;
    int32_t stage = 0;
    uint8_t hasAdded = 0;
    uint8_t usesKeywords5To7 = 0;
    std::atomic<uint32_t> generation{0};
};
