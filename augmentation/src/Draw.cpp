/*
 * Implements the draw source on the C library's srand/rand, the rule that turns a block's min, max
 * and step into a count k of drawable values, and the step from one raw draw to one of those
 * values.
 */
#include "Draw.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace imagevary {

namespace {

// Compilation stops on any platform whose rand range differs, because noiseDraw's shift depends on
// it.
static_assert(RAND_MAX == 0x7fffffff, "noise draws take the top 15 of 31 random bits");

class ProcessDraws final : public DrawSource
{
public:
    void reseed() override { std::srand(static_cast<unsigned>(std::time(nullptr))); }
    int rangeDraw() override { return std::rand(); }
    // RAND_MAX + 1 is 2^31, so 15 of its bits are exactly uniform over 0..32767.
    int noiseDraw() override { return std::rand() >> 16; }
};

} // namespace

DrawSource &processDraws()
{
    // One instance, built on first call and shared by every caller.
    static ProcessDraws draws;
    return draws;
}

DrawRule drawRule(const ImageAugIntRange &block)
{
    DrawRule rule;
    if (block.step == 0) {
        rule.error = "step is 0";
        return rule;
    }
    // Worked example: min 0, max 10, step 3 gives 10 / 3 + 1 = 4, the values 0, 3, 6, 9; min 0,
    // max 20, step -5 gives -4 + 1 = -3, and a nonnegative draw % -3 still lies in 0..2, giving 0,
    // -5, -10.
    const int64_t k = (int64_t(block.max) - int64_t(block.min)) / block.step + 1;
    if (k == 0)
        rule.error = "no value lies between min and max";
    else if (k < INT_MIN || k > INT_MAX)
        rule.error = "too many values between min and max";
    else
        rule.k = int(k);
    return rule;
}

DrawRule drawRule(const ImageAugRealRange &block)
{
    DrawRule rule;
    if (!std::isfinite(block.min) || !std::isfinite(block.max) || !std::isfinite(block.step)) {
        rule.error = "a bound or the step is not a finite number";
        return rule;
    }
    if (block.step == 0) {
        rule.error = "step is 0";
        return rule;
    }
    // Worked example: min 0, max 1, step 0.3 gives 3.33 + 1, truncated to 4: the values 0, 0.3,
    // 0.6, 0.9.
    const double k = std::trunc((block.max - block.min) / block.step + 1);
    // k is already whole, so these bounds admit exactly INT_MIN..INT_MAX; an overflowing division
    // gives a non-finite k.
    if (!std::isfinite(k) || k <= double(INT_MIN) - 1 || k >= double(INT_MAX) + 1)
        rule.error = "too many values between min and max";
    else if (k == 0)
        rule.error = "no value lies between min and max";
    else
        rule.k = int(k);
    return rule;
}

int64_t drawValue(const ImageAugIntRange &block, const DrawRule &rule, DrawSource &draws)
{
    return int64_t(block.min) + int64_t(block.step) * (draws.rangeDraw() % rule.k);
}

double drawValue(const ImageAugRealRange &block, const DrawRule &rule, DrawSource &draws)
{
    // The remainder is taken in int and only then scaled in double.
    return (draws.rangeDraw() % rule.k) * block.step + block.min;
}

} // namespace imagevary
