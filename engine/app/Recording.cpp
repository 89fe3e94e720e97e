/*
 * Turns a Recording into line-based text and back. Save has ToText check ranges and outcome kinds
 * and build the whole text before it writes the file. Load checks the path, reads the bytes and
 * hands them to Parse, which runs one Parser over the lines. The text starts with a magic word and
 * a version, followed by header fields and then the event, checksum and outcome records, each kind
 * in its own frame order. Reader and writer must agree on words, field order and limits, so a
 * format change touches both.
 */
#include "engine/app/Recording.h"

#include "engine/core/Paths.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

namespace engine {

namespace {

// Text fields stay on their line: backslash, newline and carriage return are escaped.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The backslash needs escaping too, or a text holding a backslash followed by an "n" would
        // read back as a newline.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Reverses Escape. An unknown escape or a lone backslash at the end returns false, and `out` then
// holds just the part decoded so far.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 'n')
            out += '\n';
        else if (text[i] == 'r')
            out += '\r';
        else
            return false;
    }
    return true;
}

// A kind is written without escaping and read back as one field, so it must hold no blank, line
// break or backslash.
bool IsOneWord(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\') return false;
    return true;
}

// The views point into the line's own characters: they are valid only as long as that text, and
// callers subtract pointers to find a field's offset. A run of blanks is one separator, so no
// field is empty.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // After trailing blanks nothing is left, and start equals i.
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The entire field has to be a number that fits T. "5x", "+5" and an overflowing value all fail,
// since from_chars takes no plus sign and reports a value out of range.
template <class T>
bool ParseInt(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseHex(std::string_view text, uint64_t& out) {
    // ToText pads to 16 digits, which exactly fill 64 bits; a shorter value means a damaged line.
    // A "0x" prefix is not accepted.
    if (text.size() != 16) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFinite(std::string_view text, double& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars also reads "inf" and "nan", so finiteness is tested separately.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Fields are echoed in errors; a megabyte-long one is cut.
std::string Clip(std::string_view text) {
    constexpr size_t MAX_ECHO = 60;
    if (text.size() <= MAX_ECHO) return std::string(text);
    return std::string(text.substr(0, MAX_ECHO)) + "... (" + std::to_string(text.size()) + " characters)";
}

// Used by both the reader and ToText, so that a position which can be saved can also be loaded.
// The limit itself is allowed.
bool InPositionRange(double value) {
    return std::isfinite(value) && std::fabs(value) <= Recording::MAX_POSITION;
}

bool ParseAction(std::string_view text, PointerAction& out) {
    if (text == "down")
        out = PointerAction::Down;
    else if (text == "move")
        out = PointerAction::Move;
    else if (text == "up")
        out = PointerAction::Up;
    else
        return false;
    return true;
}

// Enough digits that a float or double reads back to the same bits.
std::string Number(double value, int digits) {
    // The longest result at 17 digits is 24 characters: a sign, 17 digits, a point and an exponent
    // such as "e-308". Callers use 9 digits for a float and 17 for a double when the value must
    // survive the round trip.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

// Reads one text from start to end. It keeps references to the caller's source name and error
// string, so both must outlive it, and line_ counts on from 0, so each parse needs a new object.
class Parser {
public:
    Parser(const std::string& source, std::string& error) : source_(source), error_(error) {}

    std::optional<Recording> Run(const std::string& text) {
        Recording rec;
        bool sawMagic = false;
        bool sawSeed = false, sawBuild = false, sawCatalogue = false, sawRate = false, sawInterval = false,
             sawFrames = false;
        bool inBody = false;
        size_t start = 0;
        // With <= an empty text still gets one pass, and a text ending in a newline gets one last
        // empty line, which is skipped below.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            // The last line may lack its newline.
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + start, end - start);
            start = end + 1;
            ++line_;
            // Accepts files with CRLF line ends; one carriage return is removed.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            std::vector<std::string_view> f = SplitFields(line);
            // Blank lines and comments are skipped only after line_ was raised, so messages still
            // name the right line.
            if (f.empty() || f[0].front() == '#') continue;

            if (!sawMagic) {
                if (f[0] != Recording::MAGIC)
                    return Fail(std::string("not a recording: expected \"") + Recording::MAGIC +
                                " <version>\"");
                if (f.size() != 2 || !ParseInt(f[1], rec.header.formatVersion))
                    return Fail("expected a format version after " + std::string(Recording::MAGIC));
                // Older versions back to 1 are accepted; a newer one is refused here, before any
                // of its fields are read.
                if (rec.header.formatVersion < 1 || rec.header.formatVersion > Recording::FORMAT_VERSION)
                    return Fail("format version " + std::to_string(rec.header.formatVersion) +
                                " is not one this build reads (1 to " +
                                std::to_string(Recording::FORMAT_VERSION) + ")");
                sawMagic = true;
                continue;
            }

            const std::string_view key = f[0];
            // The text after the key and one space, for the free-text header fields.
            const size_t keyEnd = static_cast<size_t>(key.data() + key.size() - line.data());
            // In "build 1.0 beta" the key ends at offset 5 and the rest starts at 6, giving "1.0
            // beta". For a bare "build" offset 6 is past the end, so the text is empty.
            const std::string_view rest =
                keyEnd + 1 <= line.size() ? line.substr(keyEnd + 1) : std::string_view();
            // Guards a header field: refused once the body has begun or if it was seen before.
            // Error returns false, so the message is already set when a caller sees the failure
            // and just returns nullopt.
            auto header = [&](bool& seen) {
                if (inBody)
                    return Error(std::string(key) + ": header fields come before events and checksums");
                if (seen) return Error("duplicate " + std::string(key));
                seen = true;
                return true;
            };
            auto oneValue = [&]() {
                if (f.size() != 2) return Error(std::string(key) + ": expected one value");
                return true;
            };

            if (key == "seed") {
                if (!header(sawSeed) || !oneValue()) return std::nullopt;
                if (!ParseInt(f[1], rec.header.seed))
                    return Fail("seed: not an integer: " + std::string(f[1]));
            } else if (key == "build") {
                // No check for a single value here or for the catalogue, because free text may
                // contain blanks.
                if (!header(sawBuild)) return std::nullopt;
                if (!Unescape(rest, rec.header.buildVersion)) return Fail("build: bad escape");
            } else if (key == "catalogue") {
                if (!header(sawCatalogue)) return std::nullopt;
                if (!Unescape(rest, rec.header.catalogue)) return Fail("catalogue: bad escape");
            } else if (key == "frame-rate") {
                if (!header(sawRate) || !oneValue()) return std::nullopt;
                // The upper limit also applies in ToText; zero is refused because a rate has to be
                // positive.
                if (!ParseFinite(f[1], rec.header.frameRate) || rec.header.frameRate <= 0.0 ||
                    rec.header.frameRate > Recording::MAX_FRAME_RATE)
                    return Fail("frame-rate: expected a positive number of at most " +
                                Number(Recording::MAX_FRAME_RATE, 6) + ", got " + Clip(f[1]));
            } else if (key == "checksum-interval") {
                if (!header(sawInterval) || !oneValue()) return std::nullopt;
                if (!ParseInt(f[1], rec.header.checksumInterval) || rec.header.checksumInterval < 1)
                    return Fail("checksum-interval: expected a whole number of at least 1, got " +
                                std::string(f[1]));
            } else if (key == "frames") {
                if (!header(sawFrames) || !oneValue()) return std::nullopt;
                // The flag for this field serves only to catch duplicates. Like build and
                // catalogue it may be absent, and the count then keeps the Recording's initial
                // value.
                if (!ParseInt(f[1], rec.frames) || rec.frames < 0 || rec.frames > Recording::MAX_FRAMES)
                    return Fail("frames: expected a whole number from 0 to " +
                                std::to_string(Recording::MAX_FRAMES) + ", got " + Clip(f[1]));
            } else if (key == "event" || key == "checksum" || key == "outcome") {
                // The first body record closes the header, so the required fields are checked
                // once, here. The first one missing is named in the order seed, frame-rate,
                // checksum-interval.
                if (!inBody) {
                    const char* missing = !sawSeed       ? "seed"
                                          : !sawRate     ? "frame-rate"
                                          : !sawInterval ? "checksum-interval"
                                                         : nullptr;
                    if (missing) return Fail(std::string("header has no ") + missing);
                    inBody = true;
                }
                // Each of these sets the error itself, so a failure only needs to return. Outcome
                // also gets the raw line, because its detail may contain blanks that splitting
                // would lose.
                bool ok = key == "event"      ? Event(f, rec)
                          : key == "checksum" ? Checksum(f, rec)
                                              : Outcome(f, line, rec);
                if (!ok) return std::nullopt;
            } else {
                return Fail("unknown record \"" + Clip(key) + "\"");
            }
        }
        // Reached when the text held only blank lines and comments, or nothing.
        if (!sawMagic) return Fail(std::string("empty: expected \"") + Recording::MAGIC + " <version>\"", 0);
        if (!inBody) {
            const char* missing = !sawSeed       ? "seed"
                                  : !sawRate     ? "frame-rate"
                                  : !sawInterval ? "checksum-interval"
                                                 : nullptr;
            if (missing) return Fail(std::string("header has no ") + missing, 0);
        }
        return rec;
    }

private:
    // Returning nullopt_t lets Run report a failure and leave in one return statement.
    std::nullopt_t Fail(const std::string& what, int line = -1) {
        Error(what, line);
        return std::nullopt;
    }
    bool Error(const std::string& what, int line = -1) {
        // Line 0: the whole file (it ended too early).
        const int at = line < 0 ? line_ : line;
        error_ = source_ + (at > 0 ? ":" + std::to_string(at) : std::string()) + ": " + what;
        return false;
    }

    // Shared by the three body records; `record` names the one at fault in the message. A negative
    // frame parses as an integer, hence the separate test.
    bool Frame(std::string_view text, const char* record, int64_t& frame) {
        if (!ParseInt(text, frame) || frame < 0)
            return Error(std::string(record) + ": frame is not a whole number >= 0: " + std::string(text));
        return true;
    }

    bool Event(const std::vector<std::string_view>& f, Recording& rec) {
        // Eight counts the word "event" itself; the message leaves it out, as do those of the
        // other records.
        if (f.size() != 8)
            return Error("event: expected 7 fields (frame pointer kind x y width height), got " +
                         std::to_string(f.size() - 1));
        PointerEvent e;
        double x = 0, y = 0;
        if (!Frame(f[1], "event", e.frame)) return false;
        if (!ParseInt(f[2], e.pointerId))
            return Error("event: pointer id is not an integer: " + std::string(f[2]));
        if (!ParseAction(f[3], e.kind))
            return Error("event: kind must be down, move or up, got \"" + std::string(f[3]) + "\"");
        // Parsed and checked as doubles, and narrowed to float only once within range.
        if (!ParseFinite(f[4], x) || !ParseFinite(f[5], y) || !InPositionRange(x) || !InPositionRange(y))
            return Error("event: position is not two finite numbers within " +
                         Number(Recording::MAX_POSITION, 6) + " of 0: " + Clip(f[4]) + " " + Clip(f[5]));
        if (!ParseInt(f[6], e.screenWidth) || !ParseInt(f[7], e.screenHeight) || e.screenWidth <= 0 ||
            e.screenHeight <= 0 || e.screenWidth > Recording::MAX_SCREEN_SIDE ||
            e.screenHeight > Recording::MAX_SCREEN_SIDE)
            return Error("event: screen size is not two whole numbers from 1 to " +
                         std::to_string(Recording::MAX_SCREEN_SIDE) + ": " + Clip(f[6]) + " " + Clip(f[7]));
        // Equal frames are fine, since several pointers can act in one frame, or one can press and
        // release.
        if (!rec.events.empty() && e.frame < rec.events.back().frame)
            return Error("event: frame " + std::to_string(e.frame) +
                         " is before the previous event's frame " + std::to_string(rec.events.back().frame));
        e.position = Vector2(static_cast<float>(x), static_cast<float>(y));
        rec.events.push_back(e);
        return true;
    }

    bool Checksum(const std::vector<std::string_view>& f, Recording& rec) {
        if (f.size() != 3)
            return Error("checksum: expected 2 fields (frame value), got " + std::to_string(f.size() - 1));
        FrameChecksum c;
        if (!Frame(f[1], "checksum", c.frame)) return false;
        if (!ParseHex(f[2], c.value))
            return Error("checksum: value is not 16 hex digits: " + std::string(f[2]));
        // Stricter than for events: a frame has at most one checksum, so an equal frame is refused
        // as well.
        if (!rec.checksums.empty() && c.frame <= rec.checksums.back().frame)
            return Error("checksum: frame " + std::to_string(c.frame) +
                         " does not come after the previous checksum's frame " +
                         std::to_string(rec.checksums.back().frame));
        rec.checksums.push_back(c);
        return true;
    }

    bool Outcome(const std::vector<std::string_view>& f, std::string_view line, Recording& rec) {
        // Only a minimum is asked for, as the words of the detail were split into further fields.
        if (f.size() < 3) return Error("outcome: expected a frame and a kind");
        RecordedOutcome o;
        if (!Frame(f[1], "outcome", o.frame)) return false;
        // The writer refuses such a kind, so a file holding one could not be saved again.
        if (!IsOneWord(f[2])) return Error("outcome: kind \"" + Clip(f[2]) + "\" is not one word");
        o.kind = std::string(f[2]);
        // The detail is everything after the kind and one space.
        const size_t kindEnd = static_cast<size_t>(f[2].data() + f[2].size() - line.data());
        // In "outcome 90 level-completed 3" the kind ends at offset 26, so the detail starts at 27
        // and is "3". Without anything after the kind the detail stays empty.
        if (kindEnd + 1 < line.size() && !Unescape(line.substr(kindEnd + 1), o.detail))
            return Error("outcome: bad escape in the detail");
        if (!rec.outcomes.empty() && o.frame < rec.outcomes.back().frame)
            return Error("outcome: frame " + std::to_string(o.frame) +
                         " is before the previous outcome's frame " +
                         std::to_string(rec.outcomes.back().frame));
        rec.outcomes.push_back(std::move(o));
        return true;
    }

    const std::string& source_;
    std::string& error_;
    int line_ = 0;
};

} // namespace

// These are the words written to the file, and ParseAction reads the same three; a change here
// must be made there too.
const char* PointerActionName(PointerAction kind) {
    switch (kind) {
    case PointerAction::Down:
        return "down";
    case PointerAction::Up:
        return "up";
    case PointerAction::Move:
        return "move";
    }
    // Reached only for a value that is none of the enumerators.
    return "move";
}

// All checks come before any output, so `text` is left untouched on failure. Frame order is not
// checked here; Recorder's Add methods keep it while the lists are filled.
bool Recording::ToText(std::string& text, std::string& error) const {
    if (!std::isfinite(header.frameRate) || header.frameRate <= 0.0 || header.frameRate > MAX_FRAME_RATE) {
        error = "frame rate " + Number(header.frameRate, 17) + " is not a positive number of at most " +
                Number(MAX_FRAME_RATE, 6);
        return false;
    }
    if (frames < 0 || frames > MAX_FRAMES) {
        error = "frame count " + std::to_string(frames) + " is beyond " + std::to_string(MAX_FRAMES);
        return false;
    }
    for (size_t i = 0; i < events.size(); ++i) {
        const PointerEvent& e = events[i];
        // The same limits as in the reader's Event, so that a saved event does not make the file
        // unreadable.
        if (!InPositionRange(e.position.x) || !InPositionRange(e.position.y) || e.screenWidth < 1 ||
            e.screenHeight < 1 || e.screenWidth > MAX_SCREEN_SIDE || e.screenHeight > MAX_SCREEN_SIDE) {
            error = "event " + std::to_string(i) + " at frame " + std::to_string(e.frame) + ": position " +
                    Number(e.position.x, 9) + " " + Number(e.position.y, 9) + " on a " +
                    std::to_string(e.screenWidth) + "x" + std::to_string(e.screenHeight) +
                    " screen is out of range";
            return false;
        }
    }
    for (size_t i = 0; i < outcomes.size(); ++i)
        if (!IsOneWord(outcomes[i].kind)) {
            error = "outcome " + std::to_string(i) + " at frame " + std::to_string(outcomes[i].frame) +
                    ": kind \"" + outcomes[i].kind + "\" is not one word";
            return false;
        }
    std::ostringstream out;
    out << MAGIC << ' ' << FORMAT_VERSION << '\n';
    out << "seed " << header.seed << '\n';
    out << "build " << Escape(header.buildVersion) << '\n';
    out << "catalogue " << Escape(header.catalogue) << '\n';
    // 17 digits bring the double back exactly, and with it the length of a step, 1 / rate; 60 is
    // still written as plain "60".
    out << "frame-rate " << Number(header.frameRate, 17) << '\n';
    out << "checksum-interval " << header.checksumInterval << '\n';
    out << "frames " << frames << '\n';
    for (const PointerEvent& e : events)
        out << "event " << e.frame << ' ' << e.pointerId << ' ' << PointerActionName(e.kind) << ' '
            << Number(e.position.x, 9) << ' ' << Number(e.position.y, 9) << ' ' << e.screenWidth << ' '
            << e.screenHeight << '\n';
    for (const FrameChecksum& c : checksums) {
        // 16 digits and the terminating zero. The padding is needed because ParseHex refuses fewer
        // digits.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, c.value);
        out << "checksum " << c.frame << ' ' << hex << '\n';
    }
    for (const RecordedOutcome& o : outcomes) {
        out << "outcome " << o.frame << ' ' << o.kind;
        // An empty detail adds no blank after the kind, and the reader gives back an empty one.
        if (!o.detail.empty()) out << ' ' << Escape(o.detail);
        out << '\n';
    }
    text = out.str();
    return true;
}

// `source` only labels error messages; nothing is opened here, so text from anywhere can be
// parsed.
std::optional<Recording> Recording::Parse(const std::string& text, const std::string& source,
                                          std::string& error) {
    Parser parser(source, error);
    return parser.Run(text);
}

bool Recording::Save(const std::string& path, std::string& error) const {
    std::string text;
    // The text is complete before the file is touched, so a recording that is refused leaves an
    // existing file as it was.
    if (!ToText(text, error)) {
        // ToText's message does not know the path; it is added in front here.
        error = "cannot save recording " + path + ": " + error;
        return false;
    }
    std::string why;
    if (!WriteFileAtomically(path, text, &why)) {
        error = "cannot save recording " + path + ": " + why;
        return false;
    }
    return true;
}

std::optional<Recording> Recording::Load(const std::string& path, std::string& error) {
    // A folder would read as empty and a FIFO would block: only a regular file is a recording.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &info) != 0) {
        error = "cannot open recording " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot open recording " + path + ": " +
                (S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file");
        return std::nullopt;
    }
    // Binary mode hands over the bytes unchanged; the parser deals with carriage returns itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open recording " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file is no read error: inserting nothing sets the fail state on `bytes`, not on
    // `in`, and Parse then reports the text as empty.
    if (in.bad()) {
        error = "cannot read recording " + path;
        return std::nullopt;
    }
    return Parse(bytes.str(), path, error);
}

} // namespace engine
