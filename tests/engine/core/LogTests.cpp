/*
 * Checks how log messages reach the terminal, the file and the listeners. Colour tags are rendered
 * either to escapes or to plain text, and the file gets the plain form. Listeners are registered
 * globally, so the tests remove those they add; the last test changes the listener list, and logs
 * again, from inside a callback.
 */
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace engine;

TEST(Log, Render_ColourTagsBecomeEscapesOrVanish) {
    struct Case {
        const char* text;
        const char* plain;
        const char* coloured;
    };
    // In the second row FF, 80 and 00 are the bytes 255, 128 and 0, placed after the 38;2 prefix
    // for a direct colour.
    const Case cases[] = {
        {"[<color=cyan>Level</color>] missing", "[Level] missing", "[\x1b[36mLevel\x1b[0m] missing"},
        {"<color=#FF8000>hot</color>", "hot", "\x1b[38;2;255;128;0mhot\x1b[0m"},
        // A nested tag hands the colour back to the outer one when it closes.
        {"<color=red>a<color=green>b</color>c</color>", "abc", "\x1b[31ma\x1b[32mb\x1b[31mc\x1b[0m"},
        // An unclosed tag is reset at the end so the terminal colour does not leak.
        {"<color=yellow>open", "open", "\x1b[33mopen\x1b[0m"},
        // What is not a colour tag stays as it is.
        {"a < b </color> <color=nocolour>x", "a < b </color> <color=nocolour>x",
         "a < b </color> <color=nocolour>x"},
        {"<color=\"blue\">q</color>", "q", "\x1b[34mq\x1b[0m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Log::Render(c.text, false), c.plain);
        EXPECT_EQ(Log::Render(c.text, true), c.coloured);
    }
}

TEST(Log, DebugLines_StayOffStderrByDefaultButReachTheFilePlain) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("log_test_" + std::to_string(::getpid()) + ".txt"))
            .string();
    std::remove(path.c_str());
    ASSERT_TRUE(Log::OpenFile(path));
    LogCapture log;
    testing::internal::CaptureStderr();
    Log::Debug("Damage: 3 to <color=cyan>Crate</color>");
    Log::Info("<color=green>ready</color>");
    const std::string err = testing::internal::GetCapturedStderr();
    Log::OpenFile("");
    EXPECT_EQ(err.find("Damage"), std::string::npos);
    EXPECT_NE(err.find("ready"), std::string::npos);
    std::ifstream in(path);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_NE(file.str().find("[Debug] Damage: 3 to Crate\n"), std::string::npos) << file.str();
    EXPECT_NE(file.str().find("[Info] ready\n"), std::string::npos);
    // Listeners still get every message.
    EXPECT_TRUE(log.Has(LogType::Debug, "Damage: 3"));
    std::remove(path.c_str());
}

TEST(Log, ListenersChangedWhileCalled_CountFromTheNextMessage_AndALoggingListenerStopsRecursing) {
    int laterCalls = 0;
    int droppedCalls = 0;
    int later = 0;
    int dropped = 0;
    const int changer = Log::Subscribe([&](const LogMessage& m) {
        // Without this guard "second" would subscribe another counter and overwrite the id needed
        // for cleanup.
        if (m.text != "first") return;
        later = Log::Subscribe([&](const LogMessage&) { ++laterCalls; });
        Log::Unsubscribe(dropped);
    });
    // Subscribed after the changer, so its turn comes later in the same message. The changer
    // captures the id by reference and therefore sees the value assigned here.
    dropped = Log::Subscribe([&](const LogMessage&) { ++droppedCalls; });
    Log::Debug("first");
    EXPECT_EQ(laterCalls, 0) << "subscribed while the message was handed out";
    EXPECT_EQ(droppedCalls, 0) << "unsubscribed before its turn: its captures may be gone";
    Log::Debug("second");
    EXPECT_EQ(laterCalls, 1);
    EXPECT_EQ(droppedCalls, 0);
    Log::Unsubscribe(later);
    Log::Unsubscribe(changer);

    int echoes = 0;
    // Logging from the callback calls it again: "shout" counts 1, "echo of shout" 2 and "echo of
    // echo of shout" 3, where the log's nesting limit ends the chain.
    const int echo = Log::Subscribe([&](const LogMessage& m) {
        ++echoes;
        Log::Debug("echo of " + m.text);
    });
    Log::Debug("shout");
    Log::Unsubscribe(echo);
    EXPECT_EQ(echoes, 3) << "the message and two echoes; the third echo is written but not handed out";
}
