#pragma once
// ShaderErrorList: the problems found while compiled programs are prepared, collected as an
// ordered set without duplicates instead of being reported one by one. Records order by flag
// (so flag-0 records walk first), then the third text, the second number, the first number and
// the message; records equal in those five keys are one record.

#include <cstdint>
#include <set>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"

struct ShaderError {
    CoreString message;
    CoreString secondText;
    CoreString thirdText;
    int32_t firstNumber = -1;
    int32_t secondNumber = 0;
    uint8_t flag = 0;
    uint8_t extra = 0;

    bool operator<(const ShaderError& other) const;
};

class ShaderErrorList {
public:
    using Set = std::set<ShaderError, std::less<ShaderError>, StlAllocator<ShaderError, Label66>>;

    // Adds {message, "", "", -1, number, flag, 0} unless an equal record is held.
    void AddError(const CoreString& message, int32_t number, uint8_t flag);
    const Set& Errors() const { return errors; }
    size_t Size() const { return errors.size(); }

private:
    Set errors;
};
