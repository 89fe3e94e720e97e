/*
 * Draws numbers from a private sequence although the engine's generator has only one global state.
 * Construction turns a seed into a stored state, and each draw lends that state to the generator,
 * then takes the advanced one back.
 */
#include "framework/Randomize.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

namespace Corvane {
namespace {

// Ticks of 100 ns since 0001-01-01 of the local date-time, as the clock seed is defined.
int64_t LocalTicks() {
    using namespace std::chrono;
    // Ticks from 0001-01-01 to 1970-01-01: 719162 days of 864000000000 ticks each.
    constexpr int64_t UNIX_EPOCH_TICKS = 621355968000000000LL;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int64_t sinceEpoch = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
    // tm_gmtoff is in seconds east of UTC, so an hour ahead adds 3600 * 10000000 ticks.
    return UNIX_EPOCH_TICKS + sinceEpoch + static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
}

engine::Random::State SeededState(int seed) {
    const engine::Random::State global = engine::Random::GetState();
    engine::Random::InitState(seed);
    const engine::Random::State seeded = engine::Random::GetState();
    engine::Random::SetState(global);
    return seeded;
}

} // namespace

// Keeps the fast-changing low 32 bits, which wrap about every 429 seconds; the seed may be
// negative.
Randomize::Randomize() : Randomize(static_cast<int>(static_cast<uint32_t>(LocalTicks() & 0xffffffff))) {}

Randomize::Randomize(int seed) : state(SeededState(seed)) {}

Randomize& Randomize::Singleton() {
    static Randomize instance;
    return instance;
}

template <class Draw>
auto Randomize::WithOwnState(Draw draw) {
    const engine::Random::State global = engine::Random::GetState();
    engine::Random::SetState(state);
    auto result = draw();
    // Must precede the restore below, or the sequence would continue from the global state.
    state = engine::Random::GetState();
    engine::Random::SetState(global);
    return result;
}

float Randomize::Next() {
    return WithOwnState([] { return engine::Random::Value(); });
}

float Randomize::Next(float minimum, float maximum) {
    return WithOwnState([=] { return engine::Random::Range(minimum, maximum); });
}

int Randomize::Next(int minimum, int maximum) {
    return WithOwnState([=] { return engine::Random::Range(minimum, maximum); });
}

int Randomize::NextMaximum() {
    return Next(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace Corvane
