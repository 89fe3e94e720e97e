// A seeded random sequence of its own that leaves the engine's global sequence untouched: each draw
// swaps its state into the global generator and back. Levels seed one with their level index.
#pragma once

#include "engine/core/Random.h"

namespace Corvane {

class Randomize {
public:
    // Seeded from the clock.
    Randomize();
    explicit Randomize(int seed);

    // Created on first use with a clock seed.
    static Randomize& Singleton();

    // Uniform in [0, 1].
    float Value() { return Next(); }
    float Next();
    // Uniform in [minimum, maximum], both ends included.
    float Next(float minimum, float maximum);
    // Uniform in [minimum, maximum).
    int Next(int minimum, int maximum);
    // Over the whole int range below the maximum.
    int NextMaximum();

    engine::Random::State State() const { return state; }

private:
    template <class Draw>
    auto WithOwnState(Draw draw);

    engine::Random::State state;
};

} // namespace Corvane
