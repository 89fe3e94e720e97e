// Xorshift128 and the global generator built on it.
#include "engine/core/Random.h"

#include <algorithm>
#include <chrono>

namespace engine {

void Xorshift128::InitState(int seed) {
    state.s0 = static_cast<uint32_t>(seed);
    state.s1 = state.s0 * 1812433253u + 1u;
    state.s2 = state.s1 * 1812433253u + 1u;
    state.s3 = state.s2 * 1812433253u + 1u;
}

uint32_t Xorshift128::NextUInt() {
    uint32_t t = state.s0 ^ (state.s0 << 11);
    state.s0 = state.s1;
    state.s1 = state.s2;
    state.s2 = state.s3;
    state.s3 = state.s3 ^ (state.s3 >> 19) ^ t ^ (t >> 8);
    return state.s3;
}

float Xorshift128::Value() {
    return static_cast<float>(NextUInt() & 0x7FFFFFu) / 8388607.0f;
}

float Xorshift128::Range(float min, float max) {
    float t = Value();
    // Weighted this way both ends come out exactly at t = 0 and t = 1; the clamp catches rounding
    // that would step an ulp outside in between.
    float v = min * (1.0f - t) + max * t;
    return std::clamp(v, std::min(min, max), std::max(min, max));
}

int Xorshift128::Range(int min, int max) {
    if (max <= min) return min;
    // Unsigned arithmetic keeps the full int range (max - min up to 2^32 - 1) free of overflow.
    uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
    return static_cast<int>(static_cast<uint32_t>(min) + NextUInt() % span);
}

Vector3 Xorshift128::InsideUnitSphere() {
    // A fixed number of draws per point keeps sequences aligned across runs.
    Vector3 direction = OnUnitSphere();
    return direction * std::cbrt(Value());
}

Vector3 Xorshift128::OnUnitSphere() {
    float z = Range(-1.0f, 1.0f);
    float phi = Range(0.0f, 2.0f * Mathf::PI);
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
}

Vector2 Xorshift128::InsideUnitCircle() {
    float phi = Range(0.0f, 2.0f * Mathf::PI);
    float r = std::sqrt(Value());
    return {r * std::cos(phi), r * std::sin(phi)};
}

Quaternion Xorshift128::RotationUniform() {
    // Shoemake's method: uniform over the rotation group.
    float u1 = Value();
    float u2 = Value() * 2.0f * Mathf::PI;
    float u3 = Value() * 2.0f * Mathf::PI;
    float a = std::sqrt(1.0f - u1);
    float b = std::sqrt(u1);
    return Quat::Normalize(
        Quaternion(b * std::cos(u3), a * std::sin(u2), a * std::cos(u2), b * std::sin(u3)));
}

namespace {

Xorshift128& Global() {
    static Xorshift128 generator(
        static_cast<int>(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count())));
    return generator;
}

} // namespace

void Random::InitState(int seed) {
    Global().InitState(seed);
}
Random::State Random::GetState() {
    return Global().GetState();
}
void Random::SetState(const State& state) {
    Global().SetState(state);
}
uint32_t Random::NextUInt() {
    return Global().NextUInt();
}
float Random::Value() {
    return Global().Value();
}
float Random::Range(float min, float max) {
    return Global().Range(min, max);
}
int Random::Range(int min, int max) {
    return Global().Range(min, max);
}
Vector3 Random::InsideUnitSphere() {
    return Global().InsideUnitSphere();
}
Vector3 Random::OnUnitSphere() {
    return Global().OnUnitSphere();
}
Vector2 Random::InsideUnitCircle() {
    return Global().InsideUnitCircle();
}
Quaternion Random::RotationUniform() {
    return Global().RotationUniform();
}

} // namespace engine
