// Random numbers: Xorshift128 as a value type for code that keeps its own sequence, and the
// engine's global generator Random, whose state can be read and restored exactly.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>

namespace engine {

class Xorshift128 {
public:
    struct State {
        uint32_t s0 = 0;
        uint32_t s1 = 0;
        uint32_t s2 = 0;
        uint32_t s3 = 0;
        bool operator==(const State&) const = default;
    };

    Xorshift128() : Xorshift128(0) {}
    explicit Xorshift128(int seed) { InitState(seed); }

    void InitState(int seed);
    State GetState() const { return state; }
    void SetState(const State& s) { state = s; }

    uint32_t NextUInt();
    // Uniform in [0, 1], both ends included.
    float Value();
    // Uniform between min and max, both ends included.
    float Range(float min, float max);
    // Uniform in [min, max); min when max <= min.
    int Range(int min, int max);
    Vector3 InsideUnitSphere();
    Vector3 OnUnitSphere();
    Vector2 InsideUnitCircle();
    Quaternion RotationUniform();

private:
    State state;
};

// The global generator. Seeded from the clock on first use unless InitState came first.
class Random {
public:
    using State = Xorshift128::State;

    static void InitState(int seed);
    static State GetState();
    static void SetState(const State& state);

    static uint32_t NextUInt();
    static float Value();
    static float Range(float min, float max);
    static int Range(int min, int max);
    static Vector3 InsideUnitSphere();
    static Vector3 OnUnitSphere();
    static Vector2 InsideUnitCircle();
    static Quaternion RotationUniform();
};

} // namespace engine
