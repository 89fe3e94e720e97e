// The non-template halves of the field codecs in Reflection.h.
#include "engine/data/Reflection.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

#include <cmath>

namespace engine::detail {
namespace {

// JSON has no literal for infinity, so an infinite tangent travels as the string "inf" or "-inf",
// the same two spellings WriteTangent produces. Any other input records an error and leaves out as
// it was.
bool ReadTangent(const Json& j, float& out, ReadContext& c) {
    if (j.is_number()) {
        out = j.get<float>();
        return true;
    }
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // The comma operator assigns out first and then yields true as the return value.
        if (s == "inf") return out = HUGE_VALF, true;
        if (s == "-inf") return out = -HUGE_VALF, true;
    }
    c.Error("expected a number, \"inf\" or \"-inf\"");
    return false;
}

// The JSON library dumps a non-finite number as null, which ReadTangent would reject, so
// infinities are turned into strings to survive a round trip.
Json WriteTangent(float v) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return v;
}

// Gives 0 to 15 for a hex digit in either case, for example 'b' - 'a' + 10 = 11, and -1 for any
// other character. ReadColor relies on the negative result to spot a bad digit.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

} // namespace

// The array must hold exactly count numbers. Elements are stored as they are checked, so a failure
// at element 2 has already overwritten out[0] and out[1]. ReadColor and ReadQuaternion therefore
// pass a local array and touch their result only when this returns true.
bool ReadFloats(const Json& value, float* out, int count, ReadContext& context, const char* what) {
    if (!value.is_array() || value.size() != static_cast<size_t>(count)) {
        context.Error(std::string("expected ") + what + " as an array of " + std::to_string(count) +
                      " numbers");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const Json& v = value[static_cast<size_t>(i)];
        // Finiteness is tested after the conversion to float: 1e39 is an ordinary double but
        // becomes infinity as a float, so it is refused.
        if (!v.is_number() || !std::isfinite(v.get<float>())) {
            // The scope adds the element's index to the error position, so the message points at
            // the bad number and not at the whole array.
            PointerScope s(context, static_cast<size_t>(i));
            context.Error(v.is_number() ? "expected a finite number" : "expected a number");
            return false;
        }
        out[i] = v.get<float>();
    }
    return true;
}

void WarnAt(const ReadContext& context, const std::string& message) {
    Log::Warning(context.file + ": " + context.pointer + ": " + message);
}

Json FloatArray(const float* values, int count) {
    Json a = Json::array();
    for (int i = 0; i < count; ++i) a.push_back(values[i]);
    return a;
}

// Turns a reference into an object of the tree under context.root. The value is either a bare path
// string or an object with "path" and an optional "component"; componentType is written only in
// the second form, so a caller that needs a default must set it first. Null is returned only after
// an error has been recorded.
GameObject* ResolveObjectPath(const Json& value, std::string& componentType, ReadContext& context) {
    if (!context.root) {
        context.Error("object references are only allowed inside prefabs and levels");
        return nullptr;
    }
    std::string path;
    if (value.is_string()) {
        path = value.get<std::string>();
    } else if (value.is_object()) {
        for (const auto& [key, v] : value.items()) {
            PointerScope s(context, key);
            if (key == "path" && v.is_string())
                path = v.get<std::string>();
            else if (key == "component" && v.is_string())
                componentType = v.get<std::string>();
            else if (key == "path" || key == "component")
                return context.Error("expected a string"), nullptr;
            else
                return context.Error("unknown key in a reference"), nullptr;
        }
        // The key itself must be there: {"component": "X"} alone is refused, while {"path": ""} is
        // accepted and means the root.
        if (!value.contains("path")) return context.Error("a reference needs a \"path\""), nullptr;
    } else {
        context.Error("expected an object path or null");
        return nullptr;
    }
    // The empty path stands for the root itself, matching what PathFromRoot returns when its
    // target is the root.
    Transform* found = path.empty() ? context.root->transform() : context.root->transform()->Find(path);
    if (!found) {
        context.Error("no object at path '" + path + "'");
        return nullptr;
    }
    return found->gameObject();
}

// The first component that the registered type accepts wins, in component order. An unregistered
// name and a missing component give different errors, and both return null.
Component* FindComponentOfType(GameObject& object, std::string_view typeName, ReadContext& context) {
    const TypeInfo* info = TypeRegistry::Find(typeName);
    if (!info || info->kind != TypeKind::Component) {
        context.Error("unknown component type '" + std::string(typeName) + "'");
        return nullptr;
    }
    // The search starts at index 1, as WriteObject does when it lists components, because the
    // transform is handled apart from them.
    for (size_t i = 1; i < object.ComponentCount(); ++i)
        if (info->fromComponent(object.GetComponentAt(i))) return object.GetComponentAt(i);
    context.Error("object '" + PathFromRoot(context.root, &object) + "' has no " + info->name + " component");
    return nullptr;
}

// Climbs from the target to the root and collects names deepest first, then joins them in reverse.
// For a Hand under Arm under the root the list is Hand, Arm and the result "Arm/Hand". The root's
// own name is left out, so the root gives "". A target outside the root's tree would yield its
// full path from the top, which is why WriteObjectReference checks membership first.
std::string PathFromRoot(const GameObject* root, const GameObject* target) {
    std::vector<const std::string*> names;
    for (const Transform* t = target->transform(); t && t->gameObject() != root; t = t->Parent())
        names.push_back(&t->gameObject()->Name());
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += **it;
    }
    return path;
}

// The inverse of ResolveObjectPath. An object or its Transform is written as a bare path string,
// any other component as {"path", "component"}. A null target, a context without a root and a
// target outside the tree all become JSON null.
Json WriteObjectReference(const Object* target, const WriteContext& context) {
    if (!target || !context.root) return nullptr;
    const GameObject* object = dynamic_cast<const GameObject*>(target);
    const Component* component = object ? nullptr : dynamic_cast<const Component*>(target);
    // From here on object is the owner of the reference whichever kind of target came in, and
    // component stays null for a plain object.
    if (component) object = component->gameObject();
    if (!object) return nullptr;
    const Transform* rootTransform = context.root->transform();
    // Paths are relative to the written root, so an object elsewhere in the scene has no path that
    // could be resolved on reading. IsChildOf is asked only for objects other than the root, which
    // is accepted outright.
    if (object != context.root && !object->transform()->IsChildOf(rootTransform)) return nullptr;
    std::string path = PathFromRoot(context.root, object);
    if (!component || dynamic_cast<const Transform*>(component)) return path;
    return Json{{"path", path}, {"component", component->TypeName()}};
}

// Enums are stored by member name, so renumbering the members does not change what a file means.
// On failure out keeps its previous value.
void ReadEnum(const Json& value, std::type_index type, int64_t& out, ReadContext& context) {
    const EnumInfo* info = TypeRegistry::FindEnum(type);
    if (!info) return context.Error("enum " + TypeDisplayName(type) + " has no registered member names");
    if (!value.is_string()) return context.Error("expected a member name of " + info->name);
    const std::string& name = value.get_ref<const std::string&>();
    // Collected while searching so that a miss can list the choices: members Idle and Run give
    // "Idle, Run". On a match the list is dropped.
    std::string names;
    for (const auto& [member, v] : info->members) {
        if (member == name) {
            out = v;
            return;
        }
        names += names.empty() ? member : ", " + member;
    }
    context.Error("unknown member '" + name + "' of " + info->name + " (members: " + names + ")");
}

// The first member with the value wins, so if two names share a number the one registered earlier
// is written. A value without a name is written as the number itself.
Json WriteEnum(std::type_index type, int64_t value) {
    if (const EnumInfo* info = TypeRegistry::FindEnum(type))
        for (const auto& [member, v] : info->members)
            if (v == value) return member;
    return value;
}

// Null comes back with an error recorded, both for a value that is not a string and for a load
// that fails. The requested type goes to the loader along with the path.
std::shared_ptr<Asset> LoadAssetField(const Json& value, std::type_index type, ReadContext& context) {
    if (!value.is_string()) {
        context.Error("expected a resource path or null");
        return nullptr;
    }
    const std::string& path = value.get_ref<const std::string&>();
    std::shared_ptr<Asset> asset = Resources::Load(path, type);
    if (!asset) context.Error("cannot load " + TypeDisplayName(type) + " '" + path + "'");
    return asset;
}

// Reads each event target on its own: a bad entry records its errors and is skipped, so one pass
// can report problems in several entries. The good ones gather in a local list that replaces out
// at the end; a value that is not an array leaves out untouched.
void ReadPersistentCalls(const Json& value, std::vector<PersistentCall>& out, std::type_index signature,
                         ReadContext& context) {
    if (!value.is_array()) return context.Error("expected an array of event targets");
    std::vector<PersistentCall> calls;
    for (size_t i = 0; i < value.size(); ++i) {
        PointerScope item(context, i);
        const Json& target = value[i];
        if (!target.is_object()) {
            context.Error("expected an event target {\"object\", \"component\", \"method\", \"argument\"}");
            continue;
        }
        // The error count at the start of the entry. A larger count later means this entry failed,
        // whatever earlier entries did.
        size_t before = context.errors.size();
        for (const auto& [key, v] : target.items())
            if (key != "object" && key != "component" && key != "method" && key != "argument") {
                PointerScope s(context, key);
                context.Error("unknown key in an event target");
            }
        // An empty result can mean a missing key or a wrong type, so failure is judged by the
        // error count and not by the returned string.
        auto stringAt = [&](const char* key, bool required) -> std::string {
            auto it = target.find(key);
            if (it == target.end()) {
                if (required) context.Error(std::string("an event target needs \"") + key + "\"");
                return {};
            }
            if (!it->is_string()) {
                PointerScope s(context, key);
                context.Error("expected a string");
                return {};
            }
            return it->get<std::string>();
        };
        std::string componentName = stringAt("component", true);
        std::string methodName = stringAt("method", true);
        if (context.errors.size() != before) continue;

        PersistentCall call;
        std::string unused;
        GameObject* object = nullptr;
        {
            PointerScope s(context, "object");
            // Without an "object" key the default "" selects the root. A component type given
            // inside the reference lands in unused, since the entry's own "component" key decides.
            object = ResolveObjectPath(target.value("object", Json("")), unused, context);
        }
        if (!object) continue;
        // This can be null for an unregistered name. It is used only after FindComponentOfType,
        // which looks up the same name and returns null in that case, so the check on component
        // covers both.
        const TypeInfo* type = TypeRegistry::Find(componentName);
        Component* component = nullptr;
        {
            PointerScope s(context, "component");
            component = FindComponentOfType(*object, componentName, context);
        }
        if (!component) continue;
        const MethodInfo* method = type->FindMethod(methodName);
        if (!method) {
            PointerScope s(context, "method");
            context.Error(type->name + " has no bindable method '" + methodName + "'");
            continue;
        }
        call.target.Reset(component);
        call.type = type;
        call.method = method;
        auto argument = target.find("argument");
        if (argument != target.end()) {
            PointerScope s(context, "argument");
            // A constant can be bound only to a method with exactly one parameter and a
            // callConstant entry.
            if (method->parameters.size() != 1 || !method->callConstant) {
                context.Error(methodName + " takes no constant argument");
                continue;
            }
            switch (method->parameters[0]) {
            case ArgumentKind::Bool:
                if (!argument->is_boolean())
                    context.Error("expected true or false");
                else
                    call.argument = argument->get<bool>();
                break;
            case ArgumentKind::Int:
                // The range is checked in 64 bits before narrowing: 3000000000 fits int64_t but
                // not a 32-bit int and is reported, while 2147483647 passes.
                if (!argument->is_number_integer() || argument->get<int64_t>() < INT32_MIN ||
                    argument->get<int64_t>() > INT32_MAX)
                    context.Error("expected an integer");
                else
                    call.argument = argument->get<int>();
                break;
            case ArgumentKind::Float:
                // Whole numbers count as numbers too, so 2 is accepted and stored as 2.0.
                if (!argument->is_number())
                    context.Error("expected a number");
                else
                    call.argument = argument->get<float>();
                break;
            case ArgumentKind::String:
                if (!argument->is_string())
                    context.Error("expected a string");
                else
                    call.argument = argument->get<std::string>();
                break;
            case ArgumentKind::Other:
                context.Error(methodName + " takes no constant argument");
                break;
            }
            // The cases above record errors without leaving the loop, so the count is compared
            // once more before the call is kept.
            if (context.errors.size() != before) continue;
        } else if (!method->parameters.empty()) {
            // With no constant, a method that has parameters must take exactly what the event
            // passes, and is then marked dynamic. A method without parameters needs neither and
            // skips this branch.
            if (method->signature != signature) {
                PointerScope s(context, "method");
                context.Error(methodName + " takes arguments the event does not pass; give an \"argument\"");
                continue;
            }
            call.dynamic = true;
        }
        calls.push_back(std::move(call));
    }
    out = std::move(calls);
}

// Writes the entries ReadPersistentCalls accepts. Calls whose target is gone or lies outside the
// written tree are left out, so the array can be shorter than calls.
Json WritePersistentCalls(const std::vector<PersistentCall>& calls, const WriteContext& context) {
    Json a = Json::array();
    for (const PersistentCall& call : calls) {
        Component* target = call.target.Get();
        if (!target || !call.type || !call.method) continue;
        Json object = WriteObjectReference(target->gameObject(), context);
        if (object.is_null()) continue;
        Json entry{{"object", object}, {"component", call.type->name}, {"method", call.method->name}};
        // The monostate alternative means no constant was bound. The key is then omitted, because
        // the reader takes its mere presence as a constant argument.
        std::visit(
            [&](const auto& v) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                    entry["argument"] = v;
            },
            call.argument);
        a.push_back(std::move(entry));
    }
    return a;
}

// Reads a nested value type through its registered fields. self is untyped, so the caller must
// pass an object that really is of the given type.
void ReadRecord(const Json& value, std::type_index type, void* self, ReadContext& context) {
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info) return context.Error("value type " + TypeDisplayName(type) + " is not registered");
    ReadFields(*info, self, value, context);
}

void ReadColor(const Json& value, Color& out, ReadContext& context) {
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float channels[4] = {0, 0, 0, 1};
            bool ok = true;
            // Each pair of digits fills one channel, the index being (i - 1) / 2. "#FF8000" visits
            // i = 1, 3, 5 and gives 255/255 = 1, 128/255 = about 0.502 and 0; alpha keeps its
            // preset 1. With nine characters i = 7 fills channel 3. The length is odd, so s[i + 1]
            // stays inside the string.
            for (size_t i = 1; i < s.size(); i += 2) {
                int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
                if (hi < 0 || lo < 0)
                    ok = false;
                else
                    channels[(i - 1) / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) {
                out = Color(channels[0], channels[1], channels[2], channels[3]);
                return;
            }
        }
        return context.Error("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
    }
    float f[4] = {0, 0, 0, 1};
    if (value.is_array() && value.size() == 3) {
        if (ReadFloats(value, f, 3, context, "a colour")) out = Color(f[0], f[1], f[2], 1.0f);
        return;
    }
    // Everything that is not a string or a three-element array ends here, so a wrong type or
    // length gets the error for four numbers.
    if (ReadFloats(value, f, 4, context, "a colour")) out = Color(f[0], f[1], f[2], f[3]);
}

// A bad key is reported and skipped while the rest are still checked. SetKeys then receives the
// keys that passed, so the caller has to look at the context's errors to know whether the curve is
// complete.
void ReadCurve(const Json& value, AnimationCurve& out, ReadContext& context) {
    if (!value.is_array())
        return context.Error("expected an array of keys [time, value, inTangent, outTangent]");
    std::vector<Keyframe> keys;
    for (size_t i = 0; i < value.size(); ++i) {
        PointerScope s(context, i);
        const Json& k = value[i];
        if (!k.is_array() || (k.size() != 2 && k.size() != 4) || !k[0].is_number() || !k[1].is_number()) {
            context.Error("expected a key [time, value] or [time, value, inTangent, outTangent]");
            continue;
        }
        if (!std::isfinite(k[0].get<float>()) || !std::isfinite(k[1].get<float>())) {
            context.Error("a key's time and value must be finite numbers");
            continue;
        }
        // A key of two numbers keeps the tangents this constructor gives it; only the four-number
        // form overwrites them.
        Keyframe key(k[0].get<float>(), k[1].get<float>());
        if (k.size() == 4) {
            PointerScope in(context, size_t{2});
            if (!ReadTangent(k[2], key.inTangent, context)) continue;
        }
        if (k.size() == 4) {
            PointerScope outScope(context, size_t{3});
            if (!ReadTangent(k[3], key.outTangent, context)) continue;
        }
        keys.push_back(key);
    }
    out.SetKeys(std::move(keys));
}

// Always writes the four-number form, so tangents are stored even where they equal the defaults.
Json WriteCurve(const AnimationCurve& curve) {
    Json a = Json::array();
    for (const Keyframe& k : curve.Keys())
        a.push_back(Json::array({k.time, k.value, WriteTangent(k.inTangent), WriteTangent(k.outTangent)}));
    return a;
}

void ReadQuaternion(const Json& value, Quaternion& out, ReadContext& context) {
    float f[4];
    if (value.is_array() && value.size() == 3) {
        if (ReadFloats(value, f, 3, context, "a rotation")) out = Quat::Euler(f[0], f[1], f[2]);
        return;
    }
    if (!value.is_array() || value.size() != 4)
        return context.Error("expected a rotation as [x, y, z] Euler degrees or [x, y, z, w]");
    if (!ReadFloats(value, f, 4, context, "a rotation")) return;
    // The constructor takes w first while files store it last: [0, 0, 0, 1] becomes Quaternion(1,
    // 0, 0, 0), the identity.
    Quaternion q(f[3], f[0], f[1], f[2]);
    float length = glm::length(q);
    // Written as a negated comparison so that NaN fails too. The second test catches overflow: a
    // component of 1e30 is finite, but its square is not as a float.
    if (!(length > 1e-6f) || !std::isfinite(length))
        return context.Error("a quaternion cannot have zero length");
    // Unit quaternions come back unchanged, so files round-trip bit for bit.
    out = std::abs(length - 1.0f) > 1e-5f ? q / length : q;
}

} // namespace engine::detail
