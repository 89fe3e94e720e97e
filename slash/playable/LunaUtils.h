// The playable's calls into the advertisement runtime: the call to action (store page, and the
// game-ended notice the first time) and a plain store redirect.
#pragma once

class LunaUtils {
public:
    // Opens the store page every time; tells the runtime the game ended on the first call only.
    static void EndGame();
    static void InstallGame();
    static bool IsGameEnded() { return isGameEnded; }
    // A fresh advertisement: the notice may be sent again.
    static void Reset() { isGameEnded = false; }

private:
    static inline bool isGameEnded = false;
};
