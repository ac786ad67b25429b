#pragma once
// Where the random values of the kind operations come from, and the rules that turn a raw
// draw into a value of a parameter block.
//
// The exported functions use the process-wide srand/rand generator (processDraws()), which
// every kind operation reseeds from the clock; tests hand in a scripted source instead.
// Threads: the process source shares the C library's generator and is not thread-safe.

#include "ImageVary.h"

#include <cstdint>
#include <string>

namespace imagevary {

class DrawSource
{
public:
    virtual ~DrawSource() = default;
    // Seeds the generator from the current time in whole seconds.
    virtual void reseed() = 0;
    // One raw draw, 0 up to the generator's largest value; the block rules reduce it.
    virtual int rangeDraw() = 0;
    // One draw reduced to 0..32767, the range the noise formulas divide by.
    virtual int noiseDraw() = 0;
};

// srand/rand of the C library.
DrawSource &processDraws();

// How many values a block can give, or an empty `error` naming why it cannot be drawn from.
// Integer blocks: (max - min) / step + 1 in integer division, computed in 64 bits; real
// blocks: the same in doubles, truncated. A block whose count is 0, that divides by zero,
// holds a non-finite field or counts beyond the int range cannot be drawn from.
struct DrawRule
{
    int k = 0;
    std::string error;
    bool valid() const { return error.empty(); }
};
DrawRule drawRule(const ImageAugIntRange &block);
DrawRule drawRule(const ImageAugRealRange &block);

// One value of a checked block: min + step * (draw mod k), and (draw mod k) * step + min.
// 64 bits, so that a block whose count is negative cannot overflow.
int64_t drawValue(const ImageAugIntRange &block, const DrawRule &rule, DrawSource &draws);
double drawValue(const ImageAugRealRange &block, const DrawRule &rule, DrawSource &draws);

} // namespace imagevary
