// Any text given to the recording reader is refused with an error naming the source and line, or
// reads as a recording that writes back to text reading as the same recording.
#include "engine/app/Recording.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<engine::Recording> recording = engine::Recording::Parse(text, "fuzz.rec", error);
    if (!recording) {
        if (error.rfind("fuzz.rec", 0) != 0) std::abort();
        return 0;
    }
    std::string written;
    if (!recording->ToText(written, error)) std::abort();
    std::optional<engine::Recording> again = engine::Recording::Parse(written, "again.rec", error);
    if (!again || !(*again == *recording)) std::abort();
    return 0;
}
