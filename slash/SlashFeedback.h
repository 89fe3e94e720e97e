// Where the slash rigs and the player send their hit feedback: sounds, vibration and hit stop
// through the main system, camera shake through the main camera's shaker. Tests put a recorder in its place.
#pragma once

#include <string>

class SlashFeedback {
public:
    virtual ~SlashFeedback() = default;
    // The main system's guarded sound that replaces a quieter playing instance; -1 when not played.
    virtual int PlaySE2(const std::string& name, float volume, float pitch, bool useRandomPitch) = 0;
    virtual void PlayVibration() = 0;
    virtual void ShakeCamera(float duration, float amount) = 0;
    // The main system's short global slow motion; ignored while one runs.
    virtual void HitStop(float duration) = 0;

    // A swing sound heard again and again varies a little in pitch and level so that repeats do
    // not sound identical; its own sequence, so the game's random numbers are left alone.
    struct Variation {
        float volume;
        float pitch;
    };
    static constexpr float SWING_SEMITONES = 1.5f;
    static constexpr float SWING_QUIETER_DB = 2.5f;
    static constexpr float SWING_LOUDER_DB = 0.5f;
    static Variation VarySwing(float volume, float pitch);
    // True for the sounds of the rig's swing.
    static bool IsSwingSound(const std::string& name);

    static SlashFeedback& Current();
    // Null puts the main system's feedback back.
    static void Install(SlashFeedback* feedback);
};
