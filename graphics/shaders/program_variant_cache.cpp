/*
 * Looks up shader programs by keyword set in a linearly probed hash table that readers use without
 * a lock. Insert asks Find first, then either places the entry in the published table or fills a
 * larger one and swaps the published pointer. Replaced tables wait on the retired list until
 * Clear, which the destructor also runs. Each release store here pairs with an acquire load in
 * Find.
 */
#include "graphics/shaders/program_variant_cache.h"

#include <new>

#include "core/memory/labelled_new.h"

namespace {
constexpr uint32_t FirstCapacity = 16;
}  // namespace

ProgramVariantCache::~ProgramVariantCache()
{
    Clear();
}

ProgramVariantCache::Table* ProgramVariantCache::NewTable(uint32_t capacity)
{
    // capacity must be a power of two, since mask keeps the low bits of a hash: 16 gives mask 15.
    Table* table = NewLabelled<Table>(Label65);
    table->mask = capacity - 1;
    void* storage = MemAlloc(sizeof(Slot) * capacity, alignof(Slot), Label65, 0);
    table->slots = static_cast<Slot*>(storage);
    for (uint32_t index = 0; index < capacity; ++index)
        new (&table->slots[index]) Slot();
    return table;
}

void ProgramVariantCache::DeleteTable(Table* table)
{
    // Null arrives when Clear runs before the first Insert.
    if (table == nullptr)
        return;
    for (uint32_t index = 0; index <= table->mask; ++index)
        table->slots[index].~Slot();
    MemFree(table->slots, Label65);
    DeleteLabelled(table, Label65);
}

bool ProgramVariantCache::Find(const ShaderKeywordSet& set, uint32_t hash, ShaderProgram** out) const
{
    const Table* table = published.load(std::memory_order_acquire);
    if (table == nullptr)
        return false;
    // Hash 47 in a table of 16 starts at slot 15 and goes on to slot 0. An unready slot ends the
    // search, because Place takes the first free slot from the same start and entries are not
    // removed singly.
    for (uint32_t index = hash & table->mask;; index = (index + 1) & table->mask) {
        const Slot& slot = table->slots[index];
        if (slot.ready.load(std::memory_order_acquire) == 0)
            return false;
        if (slot.key.hash == hash && slot.key.set == set) {
            *out = slot.program;
            return true;
        }
    }
}

void ProgramVariantCache::Place(Table& table, const ShaderKeywordSet& set, uint32_t hash, ShaderProgram* program)
{
    uint32_t index = hash & table.mask;
    while (table.slots[index].ready.load(std::memory_order_relaxed) != 0)
        index = (index + 1) & table.mask;
    Slot& slot = table.slots[index];
    slot.key = ShaderProgramCacheKey{set, hash};
    slot.program = program;
    table.count.fetch_add(1, std::memory_order_relaxed);
    slot.ready.store(1, std::memory_order_release);
}

void ProgramVariantCache::Insert(const ShaderKeywordSet& set, uint32_t hash, ShaderProgram* program)
{
    ShaderProgram* held = nullptr;
    if (Find(set, hash, &held))
        return;
    Table* table = published.load(std::memory_order_relaxed);
    // At most half full, so a probe always meets an empty slot.
    if (table == nullptr || (table->count.load(std::memory_order_relaxed) + 1) * 2 > table->mask + 1) {
        // With 16 slots the eighth entry still fits, (7 + 1) * 2 = 16, while the ninth gives 18
        // and moves everything to 32.
        const uint32_t capacity = table == nullptr ? FirstCapacity : (table->mask + 1) * 2;
        Table* grown = NewTable(capacity);
        if (table != nullptr) {
            for (uint32_t index = 0; index <= table->mask; ++index) {
                const Slot& slot = table->slots[index];
                if (slot.ready.load(std::memory_order_relaxed) != 0)
                    Place(*grown, slot.key.set, slot.key.hash, slot.program);
            }
            retired.PushBack(table);
        }
        // The new entry goes in before the table is published, so no reader meets the larger table
        // without it.
        Place(*grown, set, hash, program);
        published.store(grown, std::memory_order_release);
        return;
    }
    Place(*table, set, hash, program);
}

void ProgramVariantCache::Clear()
{
    DeleteTable(published.exchange(nullptr, std::memory_order_acq_rel));
    for (Table* table : retired)
        DeleteTable(table);
    retired.Resize(0);
}

uint32_t ProgramVariantCache::Size() const
{
    const Table* table = published.load(std::memory_order_acquire);
    return table != nullptr ? table->count.load(std::memory_order_relaxed) : 0;
}
