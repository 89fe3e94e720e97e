/*
 * Turns the save record into one flat JSON object and back. Writing stores each member under its
 * own name, and reading starts from a default record that a Reader overwrites entry by entry, so a
 * bad entry costs only that member. Only text that is not a JSON object fails as a whole. The
 * names in ToJson and FromJson must match, since nothing else ties the two lists together.
 * FromJson does not call Verify, so a stored msaa or urpDpi of 0 stays 0 until Verify runs.
 */
#include "services/SaveData.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace Pelkin::HyperCasual {
namespace {

using Json = nlohmann::ordered_json;

// The library would dump NaN or infinity as null, which Double then refuses as not a number.
double Finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Each method writes `out` only once the value is accepted, so what the caller put there serves as
// the default. The document must outlive the reader.
class Reader {
public:
    Reader(const Json& doc, std::vector<std::string>* warnings) : doc(doc), warnings(warnings) {}

    void Bool(const char* name, bool& out) {
        if (const Json* v = Find(name)) {
            if (v->is_boolean())
                out = v->get<bool>();
            else
                Warn(name);
        }
    }
    void Double(const char* name, double& out) {
        if (const Json* v = Find(name)) {
            if (v->is_number() && std::isfinite(v->get<double>()))
                out = v->get<double>();
            else
                Warn(name);
        }
    }
    // Starts from the current value, so a missing or refused entry casts back to the same float. A
    // number such as 1e39 is a finite double but beyond the largest float, about 3.4e38, and is
    // refused here.
    void Float(const char* name, float& out) {
        double wide = out;
        Double(name, wide);
        if (std::fabs(wide) <= std::numeric_limits<float>::max())
            out = static_cast<float>(wide);
        else
            Warn(name);
    }
    void Int(const char* name, int& out) {
        if (const Json* v = Find(name)) {
            // The parser keeps a non-negative number unsigned; past int64 it would read as negative.
            const bool unsignedBeyond =
                v->is_number_unsigned() &&
                v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max());
            // A number written as 2.0 is a floating value to the parser and is refused, as is
            // 3000000000, which is above 2147483647.
            if (v->is_number_integer() && !unsignedBeyond &&
                v->get<int64_t>() >= std::numeric_limits<int>::min() &&
                v->get<int64_t>() <= std::numeric_limits<int>::max())
                out = static_cast<int>(v->get<int64_t>());
            else
                Warn(name);
        }
    }
    // A null counts as absent, so it gives no warning.
    void String(const char* name, std::string& out) {
        if (const Json* v = Find(name)) {
            if (v->is_string())
                out = v->get<std::string>();
            else if (!v->is_null())
                Warn(name);
        }
    }
    // All or nothing: items are gathered aside, so ["a", 1] leaves the old list whole instead of
    // half replaced.
    void Strings(const char* name, std::vector<std::string>& out) {
        const Json* v = Find(name);
        if (!v || v->is_null()) return;
        if (!v->is_array()) return Warn(name);
        std::vector<std::string> items;
        for (const Json& item : *v) {
            if (!item.is_string()) return Warn(name);
            items.push_back(item.get<std::string>());
        }
        out = std::move(items);
    }

private:
    const Json* Find(const char* name) {
        auto it = doc.find(name);
        return it == doc.end() ? nullptr : &*it;
    }
    void Warn(const char* name) {
        if (warnings) warnings->push_back(name);
    }

    const Json& doc;
    std::vector<std::string>* warnings;
};

} // namespace

// urpDpi is still 0 from its initializer here, so Verify takes the argument.
SaveData::SaveData(float urpDpi, bool shadowCascadeEnabled) {
    Verify(urpDpi);
    this->shadowCascadeEnabled = shadowCascadeEnabled;
}

void SaveData::Verify(float defaultUrpDpi) {
    if (msaa == 0) msaa = 1;
    if (urpDpi == 0) urpDpi = defaultUrpDpi;
}

std::string SaveData::ToJson() const {
    Json doc = Json::object();
    doc["totalPlayTime"] = Finite(totalPlayTime);
    doc["vibrationEnabled"] = vibrationEnabled;
    doc["soundEnabled"] = soundEnabled;
    doc["testGroupAssigned"] = testGroupAssigned;
    doc["reviewRequested"] = reviewRequested;
    // A null list is written as an empty array, so it reads back without a warning.
    doc["testGroupValues"] = testGroupValues ? Json(*testGroupValues) : Json::array();
    doc["urpDpi"] = Finite(urpDpi);
    doc["msaa"] = msaa;
    doc["shadowCascadeEnabled"] = shadowCascadeEnabled;
    doc["firstOpenTime"] = firstOpenTime;
    doc["userData"] = userData;
    doc["prevFps"] = Finite(prevFps);
    doc["prevUrpDpi"] = Finite(prevUrpDpi);
    doc["prevMsaa"] = prevMsaa;
    doc["prevShadowCascadeEnabled"] = prevShadowCascadeEnabled;
    doc["dFpsPerReso"] = Finite(dFpsPerReso);
    // Strings must be valid UTF-8, or dump throws.
    return doc.dump();
}

std::optional<SaveData> SaveData::FromJson(std::string_view text, std::string* error,
                                           std::vector<std::string>* warnings) {
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    if (!doc.is_object()) {
        if (error) *error = std::string("expected a JSON object, found ") + doc.type_name();
        return std::nullopt;
    }
    SaveData data;
    Reader read(doc, warnings);
    read.Double("totalPlayTime", data.totalPlayTime);
    read.Bool("vibrationEnabled", data.vibrationEnabled);
    read.Bool("soundEnabled", data.soundEnabled);
    read.Bool("testGroupAssigned", data.testGroupAssigned);
    read.Bool("reviewRequested", data.reviewRequested);
    // The dereference holds because the default record creates its own list.
    read.Strings("testGroupValues", *data.testGroupValues);
    read.Float("urpDpi", data.urpDpi);
    read.Int("msaa", data.msaa);
    read.Bool("shadowCascadeEnabled", data.shadowCascadeEnabled);
    read.String("firstOpenTime", data.firstOpenTime);
    read.String("userData", data.userData);
    read.Double("prevFps", data.prevFps);
    read.Float("prevUrpDpi", data.prevUrpDpi);
    read.Int("prevMsaa", data.prevMsaa);
    read.Bool("prevShadowCascadeEnabled", data.prevShadowCascadeEnabled);
    read.Double("dFpsPerReso", data.dFpsPerReso);
    return data;
}

} // namespace Pelkin::HyperCasual
