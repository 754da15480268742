#pragma once
// The sort the render loops order their draw records and items with, and the combined-geometry
// key they share. The sort is a quicksort whose pivot is the median of three (of three medians
// of three past 64 elements), moved to the end; ranges below 32 elements finish by insertion, and
// a range whose budget (its count on entry, three quarters of it after each partition) runs out
// while it still holds 32 or more is heap-sorted, so no input makes it quadratic.

#include <algorithm>
#include <cstddef>
#include <cstdint>

struct RenderNode;

namespace RenderItemSort {
// Ranges below this many elements are sorted by insertion.
inline constexpr ptrdiff_t InsertionSortLimit = 32;
// Past this many elements the pivot is the median of three medians of three.
inline constexpr ptrdiff_t NinetherLimit = 64;

// The outcome of one key: -1 a first, +1 b first, 0 undecided.
template <class T>
int Ascending(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T, class Less>
T* MedianOfThree(T* a, T* b, T* c, const Less& less)
{
    if (less(*a, *b)) {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

template <class T, class Less>
void InsertionSort(T* first, T* last, const Less& less)
{
    for (T* next = first + 1; next < last; ++next) {
        const T value = *next;
        T* hole = next;
        for (; hole > first && less(value, hole[-1]); --hole)
            *hole = hole[-1];
        *hole = value;
    }
}

template <class T, class Less>
void SortRange(T* first, T* last, ptrdiff_t budget, const Less& less)
{
    while (last - first >= InsertionSortLimit) {
        if (budget <= 0) {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        const ptrdiff_t count = last - first;
        T* middle = first + count / 2;
        T* end = last - 1;
        T* pivot;
        if (count - 1 > NinetherLimit) {
            const ptrdiff_t step = count / 8;
            pivot = MedianOfThree(MedianOfThree(first, first + step, first + 2 * step, less),
                                  MedianOfThree(middle - step, middle, middle + step, less),
                                  MedianOfThree(end - 2 * step, end - step, end, less), less);
        } else {
            pivot = MedianOfThree(first, middle, end, less);
        }
        std::swap(*pivot, *end);
        const T pivotValue = *end;
        T* left = first - 1;
        T* right = end;
        for (;;) {
            do
                ++left;
            while (less(*left, pivotValue));
            do
                --right;
            while (right > first && less(pivotValue, *right));
            if (left >= right)
                break;
            std::swap(*left, *right);
        }
        std::swap(*left, *end);
        budget = budget * 3 / 4;
        // The smaller side by recursion keeps the stack to a logarithm of the count.
        if (left - first < last - (left + 1)) {
            SortRange(first, left, budget, less);
            first = left + 1;
        } else {
            SortRange(left + 1, last, budget, less);
            last = left;
        }
    }
    if (last - first > 1)
        InsertionSort(first, last, less);
}

// Sorts [first, last) with the budget of its count.
template <class T, class Less>
void Sort(T* first, T* last, const Less& less)
{
    SortRange(first, last, last - first, less);
}
}  // namespace RenderItemSort

// Nodes of combined geometry (a static batch) before the others; among them by material
// (unsigned), then the combined geometry's identity, then its first submesh. 0 when neither
// node belongs to combined geometry, or both tie.
int CompareCombinedGeometry(const RenderNode& a, const RenderNode& b, int32_t materialA, int32_t materialB);
