// sfxgen: renders the game's sound effects from short text descriptions into 44.1 kHz mono
// 16-bit WAV or OGG Vorbis, so every clip we ship is our own and can be rebuilt byte for byte.
//
// Usage:  sfxgen <description.sfx> <output.wav|output.ogg>
//         sfxgen --all <descriptions dir> <output dir>    (recursive; sub-folders are kept)
//
// Description format: one statement per line, '#' starts a comment, numbers are decimal.
// Clip statements (anywhere in the file):
//   length <s>                   clip length in seconds (required, 0 < s <= 30)
//   seed <int>                   random seed (default 1)
//   peak <dB>                    the peak is normalised to this level (default -1)
//   reverb <mix> <t60> [damp]    room tail: wet level 0..1, decay time, darkening 0..1 (default 0.3)
//   loop <s>                     make the clip loop seamlessly by crossfading <s> of tail into its head
//   fade <s>                     fade-out at the end (default 0.01; not used with loop)
//   variants <n> [spread]        n takes named <name>_1.._n, each with its own seed and every
//                                pitch and cutoff scaled by a random factor within +-spread (default 0.06);
//                                0 renders a single take without a suffix
//   include <file>               read another description here (path relative to this file)
//   format wav|ogg               file type for --all (default: ogg above 1 s, wav otherwise)
// `layer <source>` starts a layer; the statements after it set that layer up. Sources:
//   sine square saw triangle     pitched oscillators (square and saw with band-limited edges)
//   noise pink brown             noise colours
//   grains                       random short pings or ticks: rattles, crackle, shards, bubbles
//   modal                        struck resonant partials: metal, glass, wood, stone
// Layer statements:
//   at <s>                       start time (default 0)
//   dur <s>                      length (default: the envelope's length, else to the clip's end)
//   gain <dB>                    level (default 0)
//   freq <hz> [<hz2> [<s>]]      pitch, gliding exponentially to hz2 over s (default the layer length)
//   vibrato <rate> <semitones>   sine pitch modulation
//   fm <ratio> <index> [<index2>]  phase modulation by a sine at ratio x pitch, index gliding linearly
//   env <attack> <hold> <decay> [curve]  linear rise, hold, then a fall to silence (curve default 3,
//                                higher falls faster at first)
//   tremolo <rate> <depth>       sine amplitude modulation, depth 0..1
//   wobble <rate> <depth>        smooth random amplitude modulation, depth 0..1
//   drive <amount>               soft saturation (amount > 0)
//   filter lowpass|highpass|bandpass <hz> [<hz2> [<s>]] [q <q>]   state-variable filter with an
//                                exponential cutoff glide; several filters run in a chain
//   mode <hz> <t60> [<dB>]       one partial of a modal layer
//   excite click|noise [<s>]     what strikes a modal layer (default click; noise burst of s seconds)
//   grain sine|noise <lo hz> <hi hz> <t60>   grain pitch range (log-uniform) and ring time
//   rate <per s> [<per s 2>]     grain density, gliding linearly over the layer
// A malformed description is reported as "<file>:<line>: <message>" and nothing is written.
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Times in seconds become sample counts through this rate, and phase steps and filter coefficients
// are derived from it as well.
constexpr int SAMPLE_RATE = 44100;
constexpr double PI = std::numbers::pi;
// Upper bound for the clip length and for most times in a description, which also limits the mix
// buffer's size.
constexpr double MAX_LENGTH = 30.0;
// Most grains of one layer that may ring together. It bounds the work per sample, and grains that
// would exceed it are dropped.
constexpr int MAX_GRAINS = 96;

// Thrown by value and not derived from std::exception, so callers need a catch clause of its own.
// where holds a file with a line, or just a path when no single line is to blame.
struct DescriptionError {
    std::string where;
    std::string message;
};

// Small, fully specified generator so the same seed gives the same clip on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    // Each call moves the state by a fixed amount and returns a scrambled copy of it, so the
    // sequence depends on the seed and the number of calls alone. Adding or removing a draw
    // anywhere shifts all later values of that generator.
    uint64_t Next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double can hold exactly, and divides by 2 to the power
    // 53. The result is at least 0 and below 1.
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    double Bipolar() { return Range(-1.0, 1.0); }

private:
    uint64_t state;
};

enum class Source { Sine, Square, Saw, Triangle, Noise, Pink, Brown, Grains, Modal };
enum class FilterType { Lowpass, Highpass, Bandpass };

// A value that moves from one end to the other in equal ratios, used for pitch and filter cutoff.
// Both ends must be above zero, which ParseGlide ensures with its lower limit of 1.
struct Glide {
    double from = 0;
    double to = 0;
    // seconds of the glide; negative means the layer's whole length
    double time = -1;
};

struct Filter {
    FilterType type = FilterType::Lowpass;
    Glide cutoff;
    // About 1 / sqrt(2), which gives a lowpass or highpass without a bump at the cutoff.
    double q = 0.707;
};

// One ringing partial: its pitch, the seconds it takes to fall by 60 dB, and its level.
struct Mode {
    double freq = 0;
    double t60 = 0;
    double gainDb = 0;
};

// Settings for all kinds of source in one struct; those that do not apply to the chosen source
// keep their defaults. An effect whose amount or depth is zero is skipped while rendering.
struct Layer {
    Source source = Source::Sine;
    // where the layer was declared, for messages found after parsing
    std::string file;
    int line = 0;
    double at = 0;
    // Negative means not given; RenderLayer then works the length out from the envelope or the
    // clip.
    double dur = -1;
    double gainDb = 0;
    Glide freq{440, 440, -1};
    double vibratoRate = 0, vibratoSemitones = 0;
    // A ratio of 0 means no fm. The parser accepts 0.01 at the least, so an fm statement switches
    // it on.
    double fmRatio = 0, fmIndex = 0, fmIndexEnd = 0;
    bool hasEnv = false;
    double attack = 0, hold = 0, decay = 0, curve = 3;
    double tremoloRate = 0, tremoloDepth = 0;
    double wobbleRate = 0, wobbleDepth = 0;
    double drive = 0;
    std::vector<Filter> filters;
    std::vector<Mode> modes;
    bool exciteNoise = false;
    double exciteTime = 0.002;
    bool grainNoise = false;
    double grainLo = 1000, grainHi = 4000, grainT60 = 0.02;
    double rate = 20, rateEnd = 20;
};

// A parsed clip with its includes already merged in. Parse checks the rules that tie several
// statements together, and Render depends on those checks.
struct Description {
    std::string name;
    double length = 0;
    uint64_t seed = 1;
    double peakDb = -1;
    double reverbMix = 0, reverbT60 = 0, reverbDamp = 0.3;
    double loop = 0;
    double fade = 0.01;
    // 0 stands for one take without a suffix and without random detuning; takes are numbered from
    // 1.
    int variants = 0;
    double spread = 0.06;
    // Empty means not chosen, which lets GenerateAll pick by length.
    std::string format;
    std::vector<Layer> layers;
};

// Parsing

class LineReader {
public:
    // Splits at white space, so columns in a description may be lined up freely.
    LineReader(std::string file, int line, const std::string& text) : file(std::move(file)), line(line) {
        std::istringstream in(text);
        std::string word;
        while (in >> word) words.push_back(word);
    }
    // Adds the position of the line to the message. It does not return, which is why callers can
    // go on without handling a bad value.
    [[noreturn]] void Fail(const std::string& message) const {
        throw DescriptionError{file + ":" + std::to_string(line), message};
    }
    bool Done() const { return pos >= words.size(); }
    // Needs at least one word; ParseInto skips empty lines before it asks.
    const std::string& Keyword() const { return words[0]; }
    std::string Word(const char* what) {
        if (Done()) Fail(std::string("missing ") + what + " after '" + Keyword() + "'");
        return words[pos++];
    }
    // Looks at the next word without taking it. The whole word has to parse, so "q" or "3x" is not
    // a number and an optional value is then treated as absent.
    bool PeekNumber() const {
        if (Done()) return false;
        char* end = nullptr;
        std::strtod(words[pos].c_str(), &end);
        return end && *end == '\0';
    }
    // Takes the next word and checks that it is a finite number within both bounds, which are
    // included. Later code divides by many of these values and takes their logarithms, so the
    // limits passed here guard the rendering too.
    double Number(const char* what, double lo, double hi) {
        std::string word = Word(what);
        char* end = nullptr;
        double value = std::strtod(word.c_str(), &end);
        // strtod also accepts "inf" and "nan"; isfinite turns them away, as a NaN would slip
        // through the range comparison below.
        if (!end || *end != '\0' || !std::isfinite(value))
            Fail(std::string(what) + " of '" + Keyword() + "' must be a number, got '" + word + "'");
        if (value < lo || value > hi) {
            std::ostringstream range;
            range << what << " of '" << Keyword() << "' must be within " << lo << " .. " << hi << ", got "
                  << word;
            Fail(range.str());
        }
        return value;
    }
    // An absent value gives nullopt, but a number out of range is still an error and not silently
    // replaced by the default.
    std::optional<double> OptionalNumber(const char* what, double lo, double hi) {
        if (!PeekNumber()) return std::nullopt;
        return Number(what, lo, hi);
    }
    // Called after a statement has taken its values, so leftover words are reported instead of
    // ignored.
    void End() {
        if (!Done()) Fail("unexpected '" + words[pos] + "' after '" + Keyword() + "'");
    }

    std::vector<std::string> words;
    // Starts at 1 because word 0 is the keyword.
    size_t pos = 1;

private:
    std::string file;
    int line;
};

constexpr double MAX_FREQ = 20000;

// One number gives a constant value, two a glide over the layer, and three set the glide's time as
// well. A time of -1 tells GlideAt to use the layer's length.
Glide ParseGlide(LineReader& in, const char* what) {
    Glide glide;
    glide.from = in.Number(what, 1, MAX_FREQ);
    glide.to = in.OptionalNumber(what, 1, MAX_FREQ).value_or(glide.from);
    glide.time = in.OptionalNumber("glide time", 0.0001, MAX_LENGTH).value_or(-1);
    return glide;
}

Source ParseSource(LineReader& in) {
    static const std::array<std::pair<const char*, Source>, 9> names{{{"sine", Source::Sine},
                                                                      {"square", Source::Square},
                                                                      {"saw", Source::Saw},
                                                                      {"triangle", Source::Triangle},
                                                                      {"noise", Source::Noise},
                                                                      {"pink", Source::Pink},
                                                                      {"brown", Source::Brown},
                                                                      {"grains", Source::Grains},
                                                                      {"modal", Source::Modal}}};
    std::string word = in.Word("source");
    for (const auto& [name, source] : names)
        if (word == name) return source;
    // Fail does not return, so no value is needed after it.
    in.Fail("unknown layer source '" + word + "'");
}

// Changes the given layer, which is the one declared last. Repeating a statement overwrites the
// earlier values, except for filter and mode, which add another entry each.
void ParseLayerStatement(LineReader& in, Layer& layer) {
    const std::string& key = in.Keyword();
    if (key == "at") {
        layer.at = in.Number("time", 0, MAX_LENGTH);
    } else if (key == "dur") {
        layer.dur = in.Number("duration", 0.001, MAX_LENGTH);
    } else if (key == "gain") {
        layer.gainDb = in.Number("level", -120, 24);
    } else if (key == "freq") {
        layer.freq = ParseGlide(in, "frequency");
    } else if (key == "vibrato") {
        layer.vibratoRate = in.Number("rate", 0, 1000);
        layer.vibratoSemitones = in.Number("depth", 0, 48);
    } else if (key == "fm") {
        layer.fmRatio = in.Number("ratio", 0.01, 64);
        layer.fmIndex = in.Number("index", 0, 100);
        // Without an end value the index stays constant, as both ends are equal.
        layer.fmIndexEnd = in.OptionalNumber("end index", 0, 100).value_or(layer.fmIndex);
    } else if (key == "env") {
        layer.hasEnv = true;
        layer.attack = in.Number("attack", 0, MAX_LENGTH);
        layer.hold = in.Number("hold", 0, MAX_LENGTH);
        // The lower limit keeps the division by the decay in EnvelopeAt away from zero.
        layer.decay = in.Number("decay", 0.0005, MAX_LENGTH);
        layer.curve = in.OptionalNumber("curve", 0.1, 50).value_or(3);
    } else if (key == "tremolo") {
        layer.tremoloRate = in.Number("rate", 0, 2000);
        layer.tremoloDepth = in.Number("depth", 0, 1);
    } else if (key == "wobble") {
        layer.wobbleRate = in.Number("rate", 0.01, 2000);
        layer.wobbleDepth = in.Number("depth", 0, 1);
    } else if (key == "drive") {
        // Zero is not accepted here, because a drive of 0 marks the effect as off and the
        // rendering divides by its tanh.
        layer.drive = in.Number("amount", 0.01, 100);
    } else if (key == "filter") {
        Filter filter;
        std::string type = in.Word("filter type");
        if (type == "lowpass")
            filter.type = FilterType::Lowpass;
        else if (type == "highpass")
            filter.type = FilterType::Highpass;
        else if (type == "bandpass")
            filter.type = FilterType::Bandpass;
        else
            in.Fail("unknown filter type '" + type + "'");
        filter.cutoff = ParseGlide(in, "cutoff");
        // The glide takes numbers for as long as it finds them. In "filter lowpass 2000 500 q 2"
        // it reads 2000 and 500, stops at "q" and leaves the time unset; the last two words are
        // read here.
        if (!in.Done()) {
            if (in.Word("q") != "q") in.Fail("expected 'q <value>' at the end of 'filter'");
            filter.q = in.Number("q", 0.1, 200);
        }
        // Filters run in the order of their statements.
        layer.filters.push_back(filter);
    } else if (key == "mode") {
        // The source is fixed when the layer is declared, so a statement for another kind of
        // source can be refused with its own line number.
        if (layer.source != Source::Modal) in.Fail("'mode' belongs to a modal layer");
        Mode mode;
        mode.freq = in.Number("frequency", 1, MAX_FREQ);
        mode.t60 = in.Number("ring time", 0.001, MAX_LENGTH);
        mode.gainDb = in.OptionalNumber("level", -120, 24).value_or(0);
        layer.modes.push_back(mode);
    } else if (key == "excite") {
        if (layer.source != Source::Modal) in.Fail("'excite' belongs to a modal layer");
        std::string kind = in.Word("excitation");
        if (kind == "click")
            layer.exciteNoise = false;
        else if (kind == "noise")
            layer.exciteNoise = true;
        else
            in.Fail("unknown excitation '" + kind + "'");
        layer.exciteTime = in.OptionalNumber("burst time", 0.0001, 2).value_or(layer.exciteTime);
    } else if (key == "grain") {
        if (layer.source != Source::Grains) in.Fail("'grain' belongs to a grains layer");
        std::string kind = in.Word("grain kind");
        if (kind == "sine")
            layer.grainNoise = false;
        else if (kind == "noise")
            layer.grainNoise = true;
        else
            in.Fail("unknown grain kind '" + kind + "'");
        layer.grainLo = in.Number("low frequency", 1, MAX_FREQ);
        // The low end is the lower bound, so hi / lo is at least 1; equal ends give all grains the
        // same pitch.
        layer.grainHi = in.Number("high frequency", layer.grainLo, MAX_FREQ);
        layer.grainT60 = in.Number("ring time", 0.0005, 5);
    } else if (key == "rate") {
        if (layer.source != Source::Grains) in.Fail("'rate' belongs to a grains layer");
        layer.rate = in.Number("rate", 0, 20000);
        layer.rateEnd = in.OptionalNumber("end rate", 0, 20000).value_or(layer.rate);
    } else {
        in.Fail("unknown statement '" + key + "'");
    }
    in.End();
}

// The description itself has depth 0, and a file at depth 8 may not include another. This ends a
// file that includes itself.
constexpr int MAX_INCLUDE_DEPTH = 8;

// Reads one file's statements into desc; `include` pulls in another description, so a clip can
// reuse a sound under a second name and change a statement or two after it.
void ParseInto(const fs::path& path, Description& desc, bool& haveLength, int depth) {
    // A file that cannot be opened is reported under its own path, also when it was reached
    // through an include.
    std::ifstream file(path);
    if (!file) throw DescriptionError{path.string(), "cannot open the description"};
    std::string text;
    int lineNumber = 0;
    while (std::getline(file, text)) {
        ++lineNumber;
        // Cuts at the first '#', wherever it stands in the line.
        if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        LineReader in(path.string(), lineNumber, text);
        if (in.words.empty()) continue;
        const std::string& key = in.Keyword();
        if (key == "include") {
            // Resolved against the folder of the file that holds the statement, not the working
            // directory.
            fs::path other = path.parent_path() / in.Word("file");
            in.End();
            if (depth >= MAX_INCLUDE_DEPTH) in.Fail("includes nest too deep (a cycle?)");
            // Works on the same Description, so a later statement overrides an included one. The
            // last included layer also stays current: layer statements after the include go on
            // changing it.
            ParseInto(other, desc, haveLength, depth + 1);
            continue;
        }
        if (key == "length") {
            desc.length = in.Number("length", 0.001, MAX_LENGTH);
            haveLength = true;
        } else if (key == "seed") {
            // Whole numbers up to this limit fit a double exactly, so the seed survives the way
            // through Number unchanged.
            desc.seed = uint64_t(in.Number("seed", 0, 4294967295.0));
        } else if (key == "peak") {
            desc.peakDb = in.Number("level", -60, 0);
        } else if (key == "reverb") {
            desc.reverbMix = in.Number("mix", 0, 1);
            desc.reverbT60 = in.Number("decay time", 0.01, 10);
            desc.reverbDamp = in.OptionalNumber("damping", 0, 1).value_or(desc.reverbDamp);
        } else if (key == "loop") {
            desc.loop = in.Number("crossfade", 0.001, MAX_LENGTH);
        } else if (key == "fade") {
            desc.fade = in.Number("fade time", 0, MAX_LENGTH);
        } else if (key == "variants") {
            desc.variants = int(in.Number("count", 0, 16));
            desc.spread = in.OptionalNumber("spread", 0, 0.5).value_or(desc.spread);
        } else if (key == "format") {
            desc.format = in.Word("format");
            if (desc.format != "wav" && desc.format != "ogg") in.Fail("format must be wav or ogg");
        } else if (key == "layer") {
            Layer layer;
            layer.source = ParseSource(in);
            // Kept because Parse finds some mistakes when the statement's reader is already gone,
            // and the layer may come from an included file.
            layer.file = path.string();
            layer.line = lineNumber;
            desc.layers.push_back(layer);
        } else {
            // Without a layer there is nothing to set up. Common layer keywords get a message that
            // explains the order; other words are reported as unknown.
            if (desc.layers.empty()) {
                if (key == "at" || key == "dur" || key == "gain" || key == "freq" || key == "env" ||
                    key == "filter" || key == "mode" || key == "grain")
                    in.Fail("'" + key + "' must follow a 'layer' statement");
                in.Fail("unknown statement '" + key + "'");
            }
            // Checks for leftover words itself, so the shared End call below is skipped.
            ParseLayerStatement(in, desc.layers.back());
            continue;
        }
        in.End();
    }
}

// Reads the file with its includes and then checks what cannot be judged line by line, since
// statements may come in any order. What it returns has a length and at least one layer.
Description Parse(const fs::path& path) {
    Description desc;
    desc.name = path.stem().string();
    bool haveLength = false;
    ParseInto(path, desc, haveLength, 0);
    const std::string where = path.string();
    if (!haveLength) throw DescriptionError{where, "missing 'length'"};
    if (desc.layers.empty()) throw DescriptionError{where, "no 'layer' in the description"};
    // Keeps the crossfade within the first half of the clip. Render overwrites that many samples
    // at the head, so they must exist.
    if (desc.loop > 0 && desc.loop * 2 > desc.length)
        throw DescriptionError{where, "loop crossfade must be at most half the clip length"};
    for (const Layer& layer : desc.layers) {
        const std::string at = layer.file + ":" + std::to_string(layer.line);
        if (layer.source == Source::Modal && layer.modes.empty())
            throw DescriptionError{at, "modal layer without any 'mode'"};
        // RenderLayer subtracts the start from the length and relies on something being left.
        if (layer.at >= desc.length) throw DescriptionError{at, "layer starts after the clip ends"};
    }
    return desc;
}

// Rendering

double GlideAt(const Glide& glide, double t, double layerLength, double scale) {
    // A time of -1 picks the layer's length. After the span the value stays at its end: 200 to 800
    // over 1 s gives 400 at 0.5 s and 800 from 1 s on. The scale is a take's detuning and
    // multiplies the whole curve.
    double span = glide.time > 0 ? glide.time : layerLength;
    double x = span > 0 ? std::min(t / span, 1.0) : 1.0;
    return scale * glide.from * std::pow(glide.to / glide.from, x);
}

// Topology-preserving state-variable filter; stays stable while its cutoff moves every sample.
struct SvfState {
    // The memory of the two integrators. Each filter of a layer needs its own SvfState, fed with
    // consecutive samples.
    double ic1 = 0, ic2 = 0;
    double Process(const Filter& filter, double cutoff, double x) {
        // Limits the cutoff to 5 .. 19845 Hz. The tangent below grows without bound towards half
        // the sample rate, and a detuned or gliding cutoff could come near it.
        cutoff = std::clamp(cutoff, 5.0, SAMPLE_RATE * 0.45);
        double g = std::tan(PI * cutoff / SAMPLE_RATE);
        // A higher q means less damping and a sharper resonance.
        double k = 1.0 / filter.q;
        double a1 = 1.0 / (1.0 + g * (g + k));
        double a2 = g * a1;
        double a3 = g * a2;
        // v1 is the band output and v2 the low output of this sample. They are solved together
        // from the old state, so both must be known before the state is updated.
        double v3 = x - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        switch (filter.type) {
        case FilterType::Lowpass:
            return v2;
        case FilterType::Highpass:
            // The high output is what remains of the input after the other two are taken away.
            return x - k * v1 - v2;
        case FilterType::Bandpass:
            // Multiplying by k keeps the level at the centre frequency at 1, whatever q is.
            return k * v1;
        }
        return v2;
    }
};

// Rounds off a jump in a waveform on the sample to either side of it, which softens the aliasing
// of a hard edge. t is the phase within the cycle and dt the phase step per sample. It returns -1
// at the jump, rises towards +1 just before it, and gives 0 elsewhere.
double PolyBlep(double t, double dt) {
    if (dt <= 0) return 0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0;
}

// Uses floor, so negative phases work too: -0.25 becomes 0.75. Phase modulation can push the phase
// below zero.
double Wrap(double phase) {
    return phase - std::floor(phase);
}

// t counts from the layer's start. With an attack of 0.01, a hold of 0.02, a decay of 0.1 and a
// curve of 3, the time 0.08 lies halfway through the decay and gives 0.5 cubed, or 0.125.
double EnvelopeAt(const Layer& layer, double t, double length) {
    if (!layer.hasEnv) {
        // short ramps keep a plain layer from clicking in and out
        double in = std::min(t / 0.002, 1.0);
        double out = std::clamp((length - t) / 0.005, 0.0, 1.0);
        return in * out;
    }
    // An attack of 0 never enters this branch, so it cannot divide by zero.
    if (t < layer.attack) return t / layer.attack;
    t -= layer.attack;
    if (t < layer.hold) return 1.0;
    t -= layer.hold;
    if (t >= layer.decay) return 0.0;
    return std::pow(1.0 - t / layer.decay, layer.curve);
}

// Phase and step are in cycles; damping is the factor applied to amp after each sample.
struct Grain {
    double phase = 0, step = 0, amp = 0, damping = 0;
};

// A two-pole filter that rings at one frequency; y1 and y2 are its last two outputs.
struct Resonator {
    double b = 0, c1 = 0, c2 = 0, y1 = 0, y2 = 0;
};

// Computes one layer sample by sample and adds it to mix, so layers sum up in the buffer. Each
// sample passes through source, filter chain, drive and then level with envelope, tremolo and
// wobble. The pitch scale reaches the oscillators, cutoffs, modes and grains alike.
void RenderLayer(const Layer& layer, double clipLength, double pitchScale, Random& random,
                 std::vector<double>& mix) {
    const double envLength = layer.hasEnv ? layer.attack + layer.hold + layer.decay : -1;
    // An explicit duration wins, then the envelope's length, then the rest of the clip. An
    // envelope of 0.01 + 0.05 + 0.2 s gives 0.26 s, or 11466 samples. The next line cuts it at the
    // end of the buffer.
    double length = layer.dur > 0 ? layer.dur : (envLength > 0 ? envLength : clipLength - layer.at);
    length = std::min(length, clipLength - layer.at);
    const size_t start = size_t(std::lround(layer.at * SAMPLE_RATE));
    // Rounding can put the start on the end of the buffer; leaving here also keeps the subtraction
    // below from wrapping round.
    if (start >= mix.size() || length <= 0) return;
    const size_t count = std::min(size_t(std::lround(length * SAMPLE_RATE)), mix.size() - start);
    const double gain = std::pow(10.0, layer.gainDb / 20.0);

    std::vector<SvfState> filterStates(layer.filters.size());
    // Phases are counted in cycles from 0 to 1, not in radians.
    double phase = 0, modPhase = 0;
    double pink[7] = {};
    double brown = 0;
    std::vector<Grain> grains;
    grains.reserve(MAX_GRAINS);
    std::vector<Resonator> resonators;
    for (const Mode& mode : layer.modes) {
        double freq = mode.freq * pitchScale;
        // A partial this close to half the sample rate is left out. The test uses the detuned
        // pitch, so one take may drop a partial that another keeps.
        if (freq >= SAMPLE_RATE * 0.45) continue;
        double w = 2 * PI * freq / SAMPLE_RATE;
        // The factor per sample that reaches a thousandth, or -60 dB, after t60 seconds: for 1 s
        // that is 10 to the power -3 / 44100.
        double r = std::pow(10.0, -3.0 / (mode.t60 * SAMPLE_RATE));
        Resonator res;
        // The sine cancels the filter's gain for a single impulse, so each partial starts with
        // about the level its statement gives, whatever its pitch.
        res.b = std::sin(w) * std::pow(10.0, mode.gainDb / 20.0);
        res.c1 = 2 * r * std::cos(w);
        res.c2 = -r * r;
        resonators.push_back(res);
    }
    // Drawn even when the layer has no wobble. Making these draws conditional would shift all
    // later random values of the layer and so change its noise.
    double wobbleFrom = random.Uniform(), wobbleTo = random.Uniform(), wobblePos = 0;
    const double wobbleStep = layer.wobbleRate / SAMPLE_RATE;

    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / SAMPLE_RATE;
        // Frequency is worked out anew for each sample and its steps are added up in phase, so a
        // glide or vibrato bends the wave without a jump.
        double freq = GlideAt(layer.freq, t, length, pitchScale);
        if (layer.vibratoSemitones > 0)
            freq *= std::pow(2.0, layer.vibratoSemitones * std::sin(2 * PI * layer.vibratoRate * t) / 12.0);
        const double dt = freq / SAMPLE_RATE;
        double pm = 0;
        if (layer.fmRatio > 0) {
            // The index moves in a straight line over the layer. It is a phase swing in radians,
            // hence the division by 2 * PI, which turns it into cycles.
            double index = layer.fmIndex + (layer.fmIndexEnd - layer.fmIndex) * std::min(t / length, 1.0);
            pm = index * std::sin(2 * PI * modPhase) / (2 * PI);
            modPhase = Wrap(modPhase + dt * layer.fmRatio);
        }
        const double p = Wrap(phase + pm);
        double x = 0;
        switch (layer.source) {
        case Source::Sine:
            x = std::sin(2 * PI * p);
            break;
        case Source::Square:
            // One correction for the upward jump at phase 0 and one for the downward jump at half
            // a cycle. Both edges pass through 0, for example 1 - 1 at phase 0.
            x = (p < 0.5 ? 1.0 : -1.0) + PolyBlep(p, dt) - PolyBlep(Wrap(p + 0.5), dt);
            break;
        case Source::Saw:
            // The drop from 1 to -1 at the end of a cycle is corrected the same way and passes
            // through 0.
            x = 2 * p - 1 - PolyBlep(p, dt);
            break;
        case Source::Triangle:
            // Runs from 1 down to -1 at half a cycle and back up. It has no jumps, so it needs no
            // edge correction.
            x = 4 * std::abs(p - 0.5) - 1;
            break;
        case Source::Noise:
            x = random.Bipolar();
            break;
        case Source::Pink: {
            double white = random.Bipolar();
            // White noise goes through several smoothing filters of different speeds at once, and
            // their sum falls off gently towards high frequencies. The factor 0.2 brings the total
            // down to a usable level.
            pink[0] = 0.99886 * pink[0] + white * 0.0555179;
            pink[1] = 0.99332 * pink[1] + white * 0.0750759;
            pink[2] = 0.96900 * pink[2] + white * 0.1538520;
            pink[3] = 0.86650 * pink[3] + white * 0.3104856;
            pink[4] = 0.55000 * pink[4] + white * 0.5329522;
            pink[5] = -0.7616 * pink[5] - white * 0.0168980;
            x = (pink[0] + pink[1] + pink[2] + pink[3] + pink[4] + pink[5] + pink[6] + white * 0.5362) * 0.2;
            // Stored after the sum, so the next sample uses this value with a delay of one.
            pink[6] = white * 0.115926;
            break;
        }
        case Source::Brown:
            // Adds up white noise but loses half a percent per sample. Without that loss the sum
            // would wander off without limit.
            brown = 0.995 * brown + 0.1 * random.Bipolar();
            x = brown;
            break;
        case Source::Grains: {
            double rate = layer.rate + (layer.rateEnd - layer.rate) * (t / length);
            // The rate becomes a chance per sample: 20 grains per second give 20 / 44100. The draw
            // comes before the size test, so a random number is used up even when the list is
            // full.
            if (random.Uniform() < rate / SAMPLE_RATE && grains.size() < MAX_GRAINS) {
                Grain grain;
                double lo = layer.grainLo * pitchScale, hi = layer.grainHi * pitchScale;
                // Even in ratio, not in Hz: between 1000 and 4000 Hz a draw of 0.5 gives 2000 Hz.
                // The result is kept as cycles per sample.
                grain.step = lo * std::pow(hi / lo, random.Uniform()) / SAMPLE_RATE;
                // sine grains start at a zero crossing so their onset does not click
                grain.phase = 0;
                grain.amp = random.Range(0.3, 1.0);
                // Level and ring time vary from grain to grain, so a dense layer does not sound
                // like one repeated ping.
                double t60 = layer.grainT60 * random.Range(0.6, 1.4);
                grain.damping = std::pow(10.0, -3.0 / (t60 * SAMPLE_RATE));
                grains.push_back(grain);
            }
            for (Grain& grain : grains) {
                x += grain.amp * (layer.grainNoise ? random.Bipolar() : std::sin(2 * PI * grain.phase));
                grain.phase = Wrap(grain.phase + grain.step);
                grain.amp *= grain.damping;
            }
            // Grains leave the list at 80 dB below full level, which also makes room under
            // MAX_GRAINS.
            std::erase_if(grains, [](const Grain& grain) { return grain.amp < 1e-4; });
            break;
        }
        case Source::Modal: {
            double excitation = 0;
            if (!layer.exciteNoise) {
                // A click is a single impulse on the first sample; afterwards the partials ring on
                // by themselves.
                excitation = i == 0 ? 1.0 : 0.0;
            } else if (t < layer.exciteTime) {
                // The noise burst fades out with the square of the remaining time. It feeds energy
                // over many samples instead of one, so it is scaled down.
                double fall = 1.0 - t / layer.exciteTime;
                excitation = random.Bipolar() * fall * fall * 0.1;
            }
            for (Resonator& res : resonators) {
                // The new output needs both older ones, so y2 takes over y1 before y1 is replaced.
                double y = res.b * excitation + res.c1 * res.y1 + res.c2 * res.y2;
                res.y2 = res.y1;
                res.y1 = y;
                x += y;
            }
            break;
        }
        }
        phase = Wrap(phase + dt);

        for (size_t f = 0; f < layer.filters.size(); ++f) {
            const Filter& filter = layer.filters[f];
            // Each filter reads what the one before it wrote to x. The state has the same index as
            // its filter.
            x = filterStates[f].Process(filter, GlideAt(filter.cutoff, t, length, pitchScale), x);
        }
        // Dividing by tanh(drive) keeps an input of 1 at 1, so drive lifts quiet parts: with a
        // drive of 3, 0.5 becomes about 0.91.
        if (layer.drive > 0) x = std::tanh(x * layer.drive) / std::tanh(layer.drive);

        double amp = gain * EnvelopeAt(layer, t, length);
        // The factor swings between 1 - depth and 1, so tremolo lowers the level and never raises
        // it.
        if (layer.tremoloDepth > 0)
            amp *= 1.0 - layer.tremoloDepth * 0.5 * (1.0 + std::sin(2 * PI * layer.tremoloRate * t));
        if (layer.wobbleDepth > 0) {
            // A half cosine runs from 0 to 1 between two random levels and is flat at both ends,
            // so the level does not kink where one stretch meets the next.
            double s = 0.5 - 0.5 * std::cos(PI * wobblePos);
            amp *= 1.0 - layer.wobbleDepth * (wobbleFrom + (wobbleTo - wobbleFrom) * s);
            wobblePos += wobbleStep;
            // The old target becomes the new start, which keeps the curve connected. The parser's
            // limit on the rate keeps a step well below 1, so one subtraction is enough.
            if (wobblePos >= 1.0) {
                wobblePos -= 1.0;
                wobbleFrom = wobbleTo;
                wobbleTo = random.Uniform();
            }
        }
        mix[start + i] += x * amp;
    }
}

// A small Schroeder room: parallel damped combs into series all-passes.
void ApplyReverb(const Description& desc, std::vector<double>& mix) {
    // Also keeps the decay time from being used as a divisor while it is still 0, as it is without
    // a reverb statement.
    if (desc.reverbMix <= 0) return;
    // Delays in samples. Their different lengths keep the echoes from falling together into one
    // audible repeat.
    static constexpr std::array<int, 6> combDelays{1557, 1617, 1491, 1422, 1277, 1356};
    static constexpr std::array<int, 3> allpassDelays{556, 441, 341};
    struct Comb {
        std::vector<double> buffer;
        size_t pos = 0;
        double feedback = 0, store = 0;
    };
    std::vector<Comb> combs;
    for (int delay : combDelays) {
        Comb comb;
        comb.buffer.assign(size_t(delay), 0.0);
        // A long delay passes its loop less often and gets a lower factor, so all combs fade by 60
        // dB in the same time. A delay of 1557 with a decay of 1 s gives about 0.78.
        comb.feedback = std::pow(10.0, -3.0 * delay / (desc.reverbT60 * SAMPLE_RATE));
        combs.push_back(std::move(comb));
    }
    std::vector<std::vector<double>> allpasses;
    std::vector<size_t> allpassPos(allpassDelays.size(), 0);
    for (int delay : allpassDelays) allpasses.emplace_back(size_t(delay), 0.0);

    const double damp = desc.reverbDamp;
    for (double& sample : mix) {
        // The input is turned down because six combs are added together.
        double in = sample * 0.15;
        double wet = 0;
        for (Comb& comb : combs) {
            double out = comb.buffer[comb.pos];
            // Smooths what goes back into the loop, so high tones die away sooner than low ones.
            // With a damping of 1, store stays at 0 and each comb gives a single echo.
            comb.store = out * (1.0 - damp) + comb.store * damp;
            comb.buffer[comb.pos] = in + comb.store * comb.feedback;
            comb.pos = (comb.pos + 1) % comb.buffer.size();
            wet += out;
        }
        for (size_t a = 0; a < allpasses.size(); ++a) {
            std::vector<double>& buffer = allpasses[a];
            double delayed = buffer[allpassPos[a]];
            // Must come before the next line, which replaces wet while the buffer still needs this
            // stage's input.
            buffer[allpassPos[a]] = wet + delayed * 0.5;
            wet = delayed - wet;
            allpassPos[a] = (allpassPos[a] + 1) % buffer.size();
        }
        // Adds the room on top of the dry sound, which keeps its full level. The buffer does not
        // grow, so a tail is cut where the mix ends.
        sample += wet * desc.reverbMix;
    }
}

// Renders one take: sums the layers, adds the room, removes the offset, closes the loop or fades
// out, and then scales to the peak. Scaling comes last because each step before it changes the
// level. where is used just for the error message.
std::vector<float> Render(const Description& desc, int variant, const std::string& where) {
    const size_t clipSamples = size_t(std::lround(desc.length * SAMPLE_RATE));
    const size_t loopSamples = size_t(std::lround(desc.loop * SAMPLE_RATE));
    // a loop renders its crossfade beyond the end and folds it back over the head
    std::vector<double> mix(clipSamples + loopSamples, 0.0);
    const double renderLength = double(mix.size()) / SAMPLE_RATE;

    // Separate from the layers' generators, so detuning a take uses up none of their numbers.
    Random variantRandom(desc.seed * 7919 + uint64_t(variant));
    double pitchScale = 1.0;
    // Take 0 keeps its written pitches. With a spread of 0.06 the scale lies between 0.94 and
    // 1.06, so 1000 Hz may become anything from 940 to 1060 Hz.
    if (variant > 0) pitchScale = 1.0 + desc.spread * variantRandom.Bipolar();

    for (size_t l = 0; l < desc.layers.size(); ++l) {
        // Each layer gets a generator of its own, derived from the seed, the take and its
        // position. Changing one layer leaves the noise of the others alone, but moving a layer
        // changes its own.
        Random random(desc.seed * 1000003ull + uint64_t(variant) * 7777ull + l * 131ull);
        RenderLayer(desc.layers[l], renderLength, pitchScale, random, mix);
    }
    ApplyReverb(desc, mix);

    // one-pole DC blocker at about 20 Hz
    const double r = 1.0 - 2 * PI * 20.0 / SAMPLE_RATE;
    double lastIn = 0, lastOut = 0;
    for (double& sample : mix) {
        // Passes changes and lets a constant offset leak away. It runs before the loop is folded,
        // so its settling from zero at the head is covered by the crossfade.
        double out = sample - lastIn + r * lastOut;
        lastIn = sample;
        lastOut = out;
        sample = out;
    }

    if (loopSamples > 0) {
        for (size_t i = 0; i < loopSamples; ++i) {
            // The head fades in with a sine while the tail fades out with a cosine, so their
            // squares add up to 1. At i = 0 the result is exactly the sample that follows the
            // clip's end, which is what makes the jump back to the start continuous.
            double theta = 0.5 * PI * double(i) / double(loopSamples);
            mix[i] = mix[i] * std::sin(theta) + mix[clipSamples + i] * std::cos(theta);
        }
        mix.resize(clipSamples);
    } else {
        const size_t fadeSamples = std::min(size_t(std::lround(desc.fade * SAMPLE_RATE)), clipSamples);
        for (size_t i = 0; i < fadeSamples; ++i) {
            // Reaches 1 at the last sample, so the clip ends on exactly 0. A fade longer than the
            // clip is cut to the clip's length above.
            double x = double(i + 1) / double(fadeSamples);
            mix[clipSamples - fadeSamples + i] *= 1.0 - x * x;
        }
    }

    double peak = 0;
    for (double sample : mix) peak = std::max(peak, std::abs(sample));
    // Scaling silence would mean dividing by a value at or near zero, so it is reported as a
    // mistake in the description.
    if (!(peak > 1e-9)) throw DescriptionError{where, "the description renders silence"};
    // A peak of -1 dB puts the loudest sample at about 0.891.
    const double scale = std::pow(10.0, desc.peakDb / 20.0) / peak;
    std::vector<float> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) out[i] = float(mix[i] * scale);
    return out;
}

// Output

uint32_t OggCrc(const unsigned char* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// libsndfile gives each Ogg stream a random serial number; a fixed one keeps the output reproducible.
bool FixOggSerial(const fs::path& path) {
    // Reads the whole file, patches it in memory and writes it back. The file is left as it was
    // when its pages do not add up to exactly its size.
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t pos = 0;
    // A page header has 27 fixed bytes, followed by a table of segment sizes and then the data.
    // Two segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
    while (pos + 27 <= bytes.size()) {
        if (bytes[pos] != 'O' || bytes[pos + 1] != 'g' || bytes[pos + 2] != 'g' || bytes[pos + 3] != 'S')
            return false;
        size_t segments = bytes[pos + 26];
        if (pos + 27 + segments > bytes.size()) return false;
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s) body += bytes[pos + 27 + s];
        size_t pageSize = 27 + segments + body;
        if (pos + pageSize > bytes.size()) return false;
        const uint32_t serial = 0x53465847; // "SFXG"
        // Ogg stores its numbers with the lowest byte first, whatever the machine's own order is.
        for (int b = 0; b < 4; ++b) bytes[pos + 14 + b] = (unsigned char)(serial >> (8 * b));
        // The checksum covers the whole page with its own field set to zero, so it has to be
        // cleared after the serial is in place and before the sum is taken.
        for (int b = 0; b < 4; ++b) bytes[pos + 22 + b] = 0;
        uint32_t crc = OggCrc(&bytes[pos], pageSize);
        for (int b = 0; b < 4; ++b) bytes[pos + 22 + b] = (unsigned char)(crc >> (8 * b));
        pos += pageSize;
    }
    if (pos != bytes.size()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Picks the encoding from the target's extension, which is checked before a folder or file is
// created.
void Write(const fs::path& path, const std::vector<float>& samples) {
    const bool ogg = path.extension() == ".ogg";
    if (!ogg && path.extension() != ".wav")
        throw DescriptionError{path.string(), "output must end in .wav or .ogg"};
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // written beside the target and renamed over it, so a failed run never leaves half a file
    fs::path temp = path;
    // "hit.ogg" is written as "hit.ogg.tmp". libsndfile gets the format through info, so the extra
    // ending does not matter to it.
    temp += ".tmp";
    SF_INFO info{};
    info.samplerate = SAMPLE_RATE;
    info.channels = 1;
    info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(temp.c_str(), SFM_WRITE, &info);
    if (!file) throw DescriptionError{path.string(), std::string("cannot write: ") + sf_strerror(nullptr)};
    sf_count_t written = 0;
    if (ogg) {
        double quality = 0.4;
        // Has to be set before the first samples are written, since the encoder is set up by then.
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
        written = sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    } else {
        // our own rounding, so the PCM does not depend on the library's float conversion
        std::vector<short> pcm(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            pcm[i] = short(std::clamp(std::lround(double(samples[i]) * 32767.0), -32767L, 32767L));
        written = sf_writef_short(file, pcm.data(), sf_count_t(pcm.size()));
    }
    // Closing writes out what is still buffered, so it must come before the Ogg pages are patched
    // and the file is renamed.
    sf_close(file);
    if (written != sf_count_t(samples.size()) || (ogg && !FixOggSerial(temp))) {
        fs::remove(temp);
        throw DescriptionError{path.string(), "writing the sound file failed"};
    }
    fs::rename(temp, path);
}

// Take 2 of "hit.wav" becomes "hit_2.wav" in the same folder.
fs::path VariantPath(const fs::path& output, int variant) {
    if (variant == 0) return output;
    fs::path path = output;
    path.replace_filename(output.stem().string() + "_" + std::to_string(variant) +
                          output.extension().string());
    return path;
}

// Turns one description into one file, or into as many numbered files as it asks for takes. Errors
// leave as exceptions, which main and GenerateAll turn into messages.
void Generate(const fs::path& description, const fs::path& output) {
    Description desc = Parse(description);
    const std::string where = description.string();
    // render every take before writing any, so a bad description writes nothing
    std::vector<std::pair<fs::path, std::vector<float>>> takes;
    if (desc.variants == 0) {
        takes.emplace_back(output, Render(desc, 0, where));
    } else {
        for (int v = 1; v <= desc.variants; ++v)
            takes.emplace_back(VariantPath(output, v), Render(desc, v, where));
    }
    for (const auto& [path, samples] : takes) {
        Write(path, samples);
        std::cout << path.string() << "  " << double(samples.size()) / SAMPLE_RATE << " s\n";
    }
}

// Renders each .sfx file below the source folder, including those that others include, so an
// include with that ending must be a complete description itself. A failing description is counted
// and the rest still run.
int GenerateAll(const fs::path& sourceDir, const fs::path& outputDir) {
    if (!fs::is_directory(sourceDir)) {
        std::cerr << sourceDir.string() << ": not a directory\n";
        return 1;
    }
    std::vector<fs::path> descriptions;
    for (const auto& entry : fs::recursive_directory_iterator(sourceDir))
        if (entry.is_regular_file() && entry.path().extension() == ".sfx")
            descriptions.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the order of the output and the messages
    // stable.
    std::sort(descriptions.begin(), descriptions.end());
    if (descriptions.empty()) {
        std::cerr << sourceDir.string() << ": no .sfx descriptions\n";
        return 1;
    }
    int failures = 0;
    for (const fs::path& description : descriptions) {
        try {
            // Parsed here just to learn the format and the length; Generate reads the file again.
            // A clip of exactly 1 s becomes a WAV file.
            Description desc = Parse(description);
            std::string format = desc.format.empty() ? (desc.length > 1.0 ? "ogg" : "wav") : desc.format;
            // Uses the path relative to the source folder, so sub-folders reappear under the
            // output folder, where Write creates them.
            fs::path output = outputDir / fs::relative(description, sourceDir);
            output.replace_extension("." + format);
            Generate(description, output);
        } catch (const DescriptionError& error) {
            std::cerr << error.where << ": " << error.message << "\n";
            ++failures;
        } catch (const fs::filesystem_error& error) {
            std::cerr << description.string() << ": " << error.what() << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--all") return GenerateAll(args[1], args[2]);
    // An argument that starts with two dashes is refused here, so "--all" with too few folders
    // shows the usage instead of being opened as a description.
    if (args.size() != 2 || args[0].starts_with("--")) {
        std::cerr << "usage: sfxgen <description.sfx> <output.wav|output.ogg>\n"
                     "       sfxgen --all <descriptions dir> <output dir>\n";
        return 2;
    }
    try {
        Generate(args[0], args[1]);
    } catch (const DescriptionError& error) {
        std::cerr << error.where << ": " << error.message << "\n";
        return 1;
    } catch (const fs::filesystem_error& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
