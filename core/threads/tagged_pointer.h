#pragma once
// TaggedPointer: a word {pointer, 32-bit tag} that is read and replaced as one unit. It is
// the head of the lock-free stack and queue and the job system's group state word (a node
// list with a version). A thread that saw pointer P with tag T cannot succeed in an exchange
// after P was taken away and put back, because every such change moves the tag on.
//
// 64-bit form: the pointer takes the low 8 bytes and the tag the next 4 (the last 4 stay
// zero); every change is one 16-byte locked compare-exchange (cmpxchg16b, which the core is
// built for with -mcx16). A read takes the two halves with two 8-byte atomic loads, tag
// first. A pair read across a change is harmless: every decision taken from a read is
// confirmed by an exchange of the whole word, and a failed exchange hands back a whole,
// consistent value to retry with.
//
// Nodes are intrusive: any record whose first pointer-sized word is its next link.

#include <cstdint>

#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "the lock-free words need an inline 16-byte compare-exchange: build with -mcx16"
#endif

// A view of any record's first word, whatever the record's declared type.
typedef void* NodeLinkWord __attribute__((may_alias));

// The next link of an intrusive node. Atomic, because a thread may read the link of a node
// that another thread is relinking (its exchange then fails and it retries).
inline void* ReadNodeLink(const void* node)
{
    return __atomic_load_n(static_cast<const NodeLinkWord*>(node), __ATOMIC_ACQUIRE);
}

inline void WriteNodeLink(void* node, void* next)
{
    __atomic_store_n(static_cast<NodeLinkWord*>(node), next, __ATOMIC_RELEASE);
}

// One read of a TaggedPointer: both parts.
struct TaggedValue {
    void* pointer;
    uint32_t tag;
};

class alignas(16) TaggedPointer {
public:
    TaggedPointer() { Clear(); }
    TaggedPointer(const TaggedPointer&) = delete;
    TaggedPointer& operator=(const TaggedPointer&) = delete;

    // Plain stores of {null, 0} and of {pointer, tag}: not one unit, so only for a word that
    // no other thread changes at that moment.
    void Clear() { Set(nullptr, 0); }
    void Set(void* pointer, uint32_t tag)
    {
        __atomic_store_n(&halves[0], reinterpret_cast<uintptr_t>(pointer), __ATOMIC_RELAXED);
        __atomic_store_n(&halves[1], uint64_t{tag}, __ATOMIC_RELEASE);
    }

    TaggedValue Get() const
    {
        const uint64_t tag = __atomic_load_n(&halves[1], __ATOMIC_ACQUIRE);
        const uint64_t pointer = __atomic_load_n(&halves[0], __ATOMIC_ACQUIRE);
        return {reinterpret_cast<void*>(pointer), static_cast<uint32_t>(tag)};
    }
    void* GetPointer() const { return reinterpret_cast<void*>(__atomic_load_n(&halves[0], __ATOMIC_ACQUIRE)); }
    uint32_t GetTag() const { return static_cast<uint32_t>(__atomic_load_n(&halves[1], __ATOMIC_ACQUIRE)); }

    // One locked exchange of the whole word: when it holds expected, it becomes desired and
    // the answer is true; otherwise expected receives the value found and the answer is false.
    bool CompareExchange(TaggedValue& expected, TaggedValue desired)
    {
        const Bits expectedBits = Pack(expected);
        const Bits found = __sync_val_compare_and_swap(reinterpret_cast<Bits*>(halves), expectedBits, Pack(desired));
        if (found == expectedBits)
            return true;
        expected = Unpack(found);
        return false;
    }

    // Links the chain first..last in front of the pointer while the tag stays expectedTag;
    // the tag is left as it is. False, with nothing changed, as soon as the tag differs.
    bool PushIfTag(void* first, void* last, uint32_t expectedTag)
    {
        TaggedValue observed = Get();
        while (observed.tag == expectedTag) {
            WriteNodeLink(last, observed.pointer);
            if (CompareExchange(observed, {first, expectedTag}))
                return true;
        }
        return false;
    }

    // Makes the word {null, newTag} and answers the pointer it replaced.
    void* TakeAllSetTag(uint32_t newTag)
    {
        TaggedValue observed{nullptr, newTag - 1};
        while (!CompareExchange(observed, {nullptr, newTag})) {
        }
        return observed.pointer;
    }

    // One exchange {expectedPointer, expectedTag} -> {null, expectedTag + 1}: the pointer when
    // it succeeded, else null.
    void* TakeIfMatches(void* expectedPointer, uint32_t expectedTag)
    {
        TaggedValue expected{expectedPointer, expectedTag};
        return CompareExchange(expected, {nullptr, expectedTag + 1}) ? expectedPointer : nullptr;
    }

private:
    typedef unsigned __int128 Bits __attribute__((may_alias));

    static Bits Pack(TaggedValue value)
    {
        return (Bits{value.tag} << 64) | Bits{reinterpret_cast<uintptr_t>(value.pointer)};
    }
    static TaggedValue Unpack(Bits bits)
    {
        return {reinterpret_cast<void*>(static_cast<uintptr_t>(bits)), static_cast<uint32_t>(bits >> 64)};
    }

    uint64_t halves[2];  // [0] the pointer, [1] the tag in its low 32 bits
};

static_assert(sizeof(TaggedPointer) == 16 && alignof(TaggedPointer) == 16);
