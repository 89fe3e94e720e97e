// Field and method reflection. A type names what data files may set in one static function:
//
//   static void Reflect(engine::TypeBuilder<Launcher>& t) {
//       t.Field("launchForce", &Launcher::launchForce).Method("Launch", &Launcher::Launch);
//   }
//
// and a module registers it explicitly: engine::RegisterType<Launcher>("Launcher").
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Curve.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/data/Asset.h"
#include "engine/data/Event.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeInfo.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace engine {

// Turns pointers to members and methods into type-erased functions kept in a TypeInfo, so that
// JSON can fill, write and remap objects whose type is known only at run time. The compiler picks
// a Codec from each field's type, TypeBuilder wraps it in lambdas over `void*`, and the Register
// functions run a type's Reflect through a builder before handing the result to TypeRegistry.
// Nested records go the same way: declaring a field registers its record type, and reading it
// looks that type up again. Codecs report trouble through the ReadContext instead of returning a
// status, so code that must know whether a nested read failed compares `errors.size()` before and
// after it.
template <class T>
class TypeBuilder;

namespace detail {

// Satisfied when `T::Reflect` accepts a `TypeBuilder<T>&`. A Reflect inherited from a base and
// written for `TypeBuilder<Base>&` does not count, so a derived type needs its own Reflect and can
// call `Base<B>()` inside it.
template <class T>
concept Reflectable = requires(TypeBuilder<T>& builder) {
    T::Reflect(builder);
};
// Depends on T so that a static_assert using it fires when the template is instantiated for a
// wrong type, not when the template is merely parsed.
template <class T>
inline constexpr bool ALWAYS_FALSE = false;
template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T>
struct IsHandle : std::false_type {};
template <class T>
struct IsHandle<Handle<T>> : std::true_type {};
template <class T>
struct IsAssetPointer : std::false_type {};
// Being a shared_ptr is not enough: the value comes from is_base_of, so a `std::shared_ptr<int>`
// gives false. A must be a complete type here for its base to be seen.
template <class T>
struct IsAssetPointer<std::shared_ptr<T>> : std::is_base_of<Asset, T> {};
template <class T>
struct IsEvent : std::false_type {};
template <class... A>
struct IsEvent<Event<A...>> : std::true_type {};

// Shared, non-template parts of the codecs (FieldCodecs.cpp).
bool ReadFloats(const Json& value, float* out, int count, ReadContext& context, const char* what);
Json FloatArray(const float* values, int count);
GameObject* ResolveObjectPath(const Json& value, std::string& componentType, ReadContext& context);
Component* FindComponentOfType(GameObject& object, std::string_view typeName, ReadContext& context);
std::string PathFromRoot(const GameObject* root, const GameObject* target);
Json WriteObjectReference(const Object* target, const WriteContext& context);
void ReadEnum(const Json& value, std::type_index type, int64_t& out, ReadContext& context);
Json WriteEnum(std::type_index type, int64_t value);
std::shared_ptr<Asset> LoadAssetField(const Json& value, std::type_index type, ReadContext& context);
void ReadPersistentCalls(const Json& value, std::vector<PersistentCall>& out, std::type_index signature,
                         ReadContext& context);
Json WritePersistentCalls(const std::vector<PersistentCall>& calls, const WriteContext& context);
// `self` arrives without its type, so it must point at an object of exactly the type that `type`
// names.
void ReadRecord(const Json& value, std::type_index type, void* self, ReadContext& context);
void ReadColor(const Json& value, Color& out, ReadContext& context);
void ReadCurve(const Json& value, AnimationCurve& out, ReadContext& context);
Json WriteCurve(const AnimationCurve& curve);
// "file: pointer: message" as a warning: the file loads all the same.
void WarnAt(const ReadContext& context, const std::string& message);
void ReadQuaternion(const Json& value, Quaternion& out, ReadContext& context);
// Declared ahead of its body because the record codec's Prepare calls it, while the body needs
// TypeBuilder, which in turn needs the codecs.
template <class T>
void EnsureValueType();

} // namespace detail

// How one field type is read, written and remapped. Every codec offers Kind, Read, Write, Remap,
// Prepare (registers nested value types) and HAS_REFS (holds object references somewhere inside).
template <class T, class Enable = void>
struct Codec {
    // Reached only when no specialisation matches, which turns an unsupported field type into a
    // compile error at the Field call.
    static_assert(detail::ALWAYS_FALSE<T>, "this field type cannot be reflected");
};

// Defaults for field types that hold no object references and no nested records. Codecs for lists,
// handles, events and records do not derive from it and have to supply HAS_REFS, Prepare and Remap
// themselves.
template <class T>
struct CodecBase {
    static constexpr bool HAS_REFS = false;
    static void Prepare() {}
    static void Remap(T&, const ObjectRemap&) {}
};

template <>
struct Codec<bool> : CodecBase<bool> {
    static std::string Kind() { return "bool"; }
    static void Read(const Json& j, bool& v, ReadContext& c) {
        // Strict on purpose of the type: 0, 1 and "true" are refused, and `v` keeps its value.
        if (!j.is_boolean()) return c.Error("expected true or false");
        v = j.get<bool>();
    }
    static Json Write(const bool& v, const WriteContext&) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : CodecBase<T> {
    static std::string Kind() { return "int"; }
    static void Read(const Json& j, T& v, ReadContext& c) {
        // The JSON library also answers true to is_number_integer for unsigned values, so this
        // test has to come first. It keeps numbers above the int64_t maximum intact for the range
        // check. With T = uint8_t, 300 is greater than 255 and is refused, while 255 passes.
        if (j.is_number_unsigned()) {
            auto u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                return c.Error("integer out of range");
            v = static_cast<T>(u);
        } else if (j.is_number_integer()) {
            auto i = j.get<int64_t>();
            // For an unsigned T the minimum is 0, so -1 is refused by the first half. The upper
            // bound is compared as uint64_t because the maximum of a uint64_t field would turn
            // into -1 as an int64_t; the `i > 0` test keeps negative values out of that cast.
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
                return c.Error("integer out of range");
            v = static_cast<T>(i);
        } else {
            // A number with a fraction part lands here too: 3.0 is stored as a float by the parser
            // and is not accepted for an integer field.
            c.Error("expected an integer");
        }
    }
    static Json Write(const T& v, const WriteContext&) { return v; }
};

// Numbers too large for the field's type would read as infinity: refused like any non-finite value.
template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> : CodecBase<T> {
    static std::string Kind() { return "float"; }
    static void Read(const Json& j, T& v, ReadContext& c) {
        // Integers are accepted as well, so 5 reads as 5.0.
        if (!j.is_number()) return c.Error("expected a number");
        const T read = j.get<T>();
        if (!std::isfinite(read)) return c.Error("expected a finite number");
        v = read;
    }
    static Json Write(const T& v, const WriteContext&) { return v; }
};

template <>
struct Codec<std::string> : CodecBase<std::string> {
    static std::string Kind() { return "string"; }
    static void Read(const Json& j, std::string& v, ReadContext& c) {
        if (!j.is_string()) return c.Error("expected a string");
        v = j.get<std::string>();
    }
    static Json Write(const std::string& v, const WriteContext&) { return v; }
};

// Enums are written by member name; the type registers its names with RegisterEnum.
template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> : CodecBase<T> {
    static std::string Kind() { return "enum " + TypeDisplayName(typeid(T)); }
    static void Read(const Json& j, T& v, ReadContext& c) {
        // Starts from the current value, so if ReadEnum leaves `value` alone the cast back gives
        // `v` what it already had.
        int64_t value = static_cast<int64_t>(v);
        detail::ReadEnum(j, typeid(T), value, c);
        v = static_cast<T>(value);
    }
    static Json Write(const T& v, const WriteContext&) {
        return detail::WriteEnum(typeid(T), static_cast<int64_t>(v));
    }
};

// Float vectors: [x, y(, z(, w))].
template <class T>
struct Codec<T, std::enable_if_t<std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                                 std::is_same_v<T, Vector4>>> : CodecBase<T> {
    static constexpr int N = T::length();
    static std::string Kind() { return "Vector" + std::to_string(N); }
    static void Read(const Json& j, T& v, ReadContext& c) {
        // Sized for the largest vector; only the first N entries are used. They are copied to `v`
        // after ReadFloats has returned true, so a bad array cannot leave the vector half changed.
        float f[4];
        if (detail::ReadFloats(j, f, N, c, Kind().c_str()))
            for (int i = 0; i < N; ++i) v[i] = f[i];
    }
    static Json Write(const T& v, const WriteContext&) {
        float f[4];
        for (int i = 0; i < N; ++i) f[i] = v[i];
        return detail::FloatArray(f, N);
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_same_v<T, Vector2Int> || std::is_same_v<T, Vector3Int>>>
    : CodecBase<T> {
    static constexpr int N = T::length();
    static std::string Kind() { return "Vector" + std::to_string(N) + "Int"; }
    static void Read(const Json& j, T& v, ReadContext& c) {
        if (!j.is_array() || j.size() != static_cast<size_t>(N))
            return c.Error("expected an array of " + std::to_string(N) + " integers");
        // Components are read into a copy and assigned together at the end. For [1, "a", 3] the
        // copy gets 1, index 1 reports an error and the function returns, leaving `v` as it was.
        T out = v;
        for (int i = 0; i < N; ++i) {
            // Adds the index to the position that errors are reported at, for as long as this loop
            // pass lasts.
            PointerScope s(c, static_cast<size_t>(i));
            size_t before = c.errors.size();
            Codec<int>::Read(j[static_cast<size_t>(i)], out[i], c);
            if (c.errors.size() != before) return;
        }
        v = out;
    }
    static Json Write(const T& v, const WriteContext&) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i) a.push_back(v[i]);
        return a;
    }
};

// Rotations: [x, y, z] Euler degrees or [x, y, z, w] quaternion components; written as the latter.
template <>
struct Codec<Quaternion> : CodecBase<Quaternion> {
    static std::string Kind() { return "rotation"; }
    static void Read(const Json& j, Quaternion& v, ReadContext& c) { detail::ReadQuaternion(j, v, c); }
    static Json Write(const Quaternion& v, const WriteContext&) {
        // Components are listed by name because the file order is x, y, z, w, whatever order the
        // type keeps them in memory.
        float f[4] = {v.x, v.y, v.z, v.w};
        return detail::FloatArray(f, 4);
    }
};

// Colours: [r, g, b(, a)] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct Codec<Color> : CodecBase<Color> {
    static std::string Kind() { return "Color"; }
    static void Read(const Json& j, Color& v, ReadContext& c) { detail::ReadColor(j, v, c); }
    static Json Write(const Color& v, const WriteContext&) {
        // Alpha is written even when the colour was read from three components or a hex string, so
        // the output has one form.
        float f[4] = {v.r, v.g, v.b, v.a};
        return detail::FloatArray(f, 4);
    }
};

// Curves: a list of keys, each [time, value(, inTangent, outTangent)].
template <>
struct Codec<AnimationCurve> : CodecBase<AnimationCurve> {
    static std::string Kind() { return "AnimationCurve"; }
    static void Read(const Json& j, AnimationCurve& v, ReadContext& c) { detail::ReadCurve(j, v, c); }
    static Json Write(const AnimationCurve& v, const WriteContext&) { return detail::WriteCurve(v); }
};

template <class E>
struct Codec<std::vector<E>> {
    static constexpr bool HAS_REFS = Codec<E>::HAS_REFS;
    // Passes the call on to the element type, so a list of records registers the record type just
    // as a single record field does.
    static void Prepare() { Codec<E>::Prepare(); }
    static std::string Kind() { return "list of " + Codec<E>::Kind(); }
    // The file's list replaces the old one as a whole; nothing is merged, and each element starts
    // from `E{}`, not from the entry formerly at that index. A bad element reports its error and
    // is still appended in whatever state its codec left it, so the loop goes on and one read can
    // report several bad entries. Only a value that is not an array leaves `v` untouched.
    static void Read(const Json& j, std::vector<E>& v, ReadContext& c) {
        if (!j.is_array()) return c.Error("expected an array");
        std::vector<E> out;
        out.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            PointerScope s(c, i);
            E element{};
            Codec<E>::Read(j[i], element, c);
            out.push_back(std::move(element));
        }
        v = std::move(out);
    }
    static Json Write(const std::vector<E>& v, const WriteContext& c) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(Codec<E>::Write(e, c));
        return a;
    }
    static void Remap(std::vector<E>& v, const ObjectRemap& r) {
        // For element types without references the loop is not even compiled, and Remap does
        // nothing.
        if constexpr (HAS_REFS)
            for (auto& e : v) Codec<E>::Remap(e, r);
    }
};

// Object and component references: a path from the file's root ("" is the root itself), or
// {"path": "Arm/Hand", "component": "TypeName"} to pick a component by registered type; null for none.
template <class T>
struct Codec<Handle<T>> {
    static_assert(std::is_base_of_v<Component, T> || std::is_same_v<T, GameObject>,
                  "references point at a GameObject or a component");
    static constexpr bool HAS_REFS = true;
    static void Prepare() {}
    static std::string Kind() { return "reference to " + TypeDisplayName(typeid(T)); }
    // Resolves the reference during the read, so a target component must already be on its object
    // by the time this field is read. Null clears the handle; each failure path returns before
    // Reset and leaves the old target in place.
    static void Read(const Json& j, Handle<T>& v, ReadContext& c) {
        if (j.is_null()) return v.Reset();
        std::string componentType;
        GameObject* object = detail::ResolveObjectPath(j, componentType, c);
        if (!object) return;
        if constexpr (std::is_same_v<T, GameObject>) {
            if (!componentType.empty()) return c.Error("a GameObject reference names no component");
            v.Reset(object);
        } else {
            T* found = nullptr;
            if (!componentType.empty()) {
                Component* named = detail::FindComponentOfType(*object, componentType, c);
                if (!named) return;
                // The cast lets a file name a component type derived from T: a handle to a base
                // type accepts it, while an unrelated component is refused.
                found = dynamic_cast<T*>(named);
                if (!found)
                    return c.Error("component " + componentType + " is not a " + TypeDisplayName(typeid(T)));
            } else {
                // With no type named, the object's own lookup for T decides. To choose between
                // several matching components, a file names the type.
                found = object->GetComponent<T>();
                if (!found)
                    return c.Error("object '" + detail::PathFromRoot(c.root, object) + "' has no " +
                                   TypeDisplayName(typeid(T)) + " component");
            }
            v.Reset(found);
        }
    }
    static Json Write(const Handle<T>& v, const WriteContext& c) {
        return detail::WriteObjectReference(v.Get(), c);
    }
    static void Remap(Handle<T>& v, const ObjectRemap& r) { r.Remap(v); }
};

// Asset references: the resource path, loaded (and cached) while the file is read; null for none.
template <class A>
struct Codec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>>
    : CodecBase<std::shared_ptr<A>> {
    static std::string Kind() { return "asset " + TypeDisplayName(typeid(A)); }
    static void Read(const Json& j, std::shared_ptr<A>& v, ReadContext& c) {
        if (j.is_null()) return v.reset();
        std::shared_ptr<Asset> asset = detail::LoadAssetField(j, typeid(A), c);
        if (!asset) return;
        // The loader returns the asset as its base type, so the real type is checked here. On a
        // mismatch the field keeps its former asset.
        auto typed = std::dynamic_pointer_cast<A>(asset);
        if (!typed)
            return c.Error("asset '" + j.get<std::string>() + "' is not a " + TypeDisplayName(typeid(A)));
        v = std::move(typed);
    }
    static Json Write(const std::shared_ptr<A>& v, const WriteContext&) {
        // Null is what Read takes as "no asset", so an empty field survives being written and read
        // back.
        if (!v) return nullptr;
        return v->Path();
    }
};

// Events: a list of persistent targets {"object": path, "component": type, "method": name,
// "argument": constant (optional)}.
template <class... Args>
struct Codec<Event<Args...>> {
    // Each persistent call carries a target object, so an event always counts as holding
    // references.
    static constexpr bool HAS_REFS = true;
    static void Prepare() {}
    static std::string Kind() { return "event"; }
    static void Read(const Json& j, Event<Args...>& v, ReadContext& c) {
        // Reads straight into the event's own list. The signature goes along because that function
        // is not a template and cannot see Args.
        detail::ReadPersistentCalls(j, v.MutablePersistentCalls(), Event<Args...>::Signature(), c);
    }
    static Json Write(const Event<Args...>& v, const WriteContext& c) {
        return detail::WritePersistentCalls(v.PersistentCalls(), c);
    }
    static void Remap(Event<Args...>& v, const ObjectRemap& r) {
        // Only the targets refer to objects; method names and constants need no change in a copy.
        for (auto& call : v.MutablePersistentCalls()) r.Remap(call.target);
    }
};

// Value records: plain structs with a Reflect function, read as a JSON object of their fields.
template <class T>
struct Codec<T, std::enable_if_t<detail::Reflectable<T> && !std::is_base_of_v<Component, T> &&
                                 !std::is_base_of_v<Asset, T>>> {
    // A record's fields are known only through its TypeInfo at run time, so this is true for every
    // record, even one without references. RemapFields then works from that TypeInfo.
    static constexpr bool HAS_REFS = true;
    static void Prepare() { detail::EnsureValueType<T>(); }
    static std::string Kind() { return TypeDisplayName(typeid(T)); }
    static void Read(const Json& j, T& v, ReadContext& c) { detail::ReadRecord(j, typeid(T), &v, c); }
    static Json Write(const T& v, const WriteContext& c) {
        const TypeInfo* info = TypeRegistry::Find(typeid(T));
        // A type that is not in the registry is written as an empty object.
        return info ? WriteFields(*info, &v, c) : Json::object();
    }
    static void Remap(T& v, const ObjectRemap& r) {
        if (const TypeInfo* info = TypeRegistry::Find(typeid(T))) RemapFields(*info, &v, r);
    }
};

// A bound that a number field, or each component of a vector field, keeps; a file that breaks it
// is refused the way a wrong type is, so data cannot set what a setter would refuse.
struct ValueRange {
    float min = -std::numeric_limits<float>::infinity();
    float max = std::numeric_limits<float>::infinity();
    // True when `min` itself is out of range.
    bool minExcluded = false;
    // Said after the field's value, e.g. "must be positive".
    const char* rule = "";

    // The upper bound is always included, the lower one unless `minExcluded` is set. Zero
    // therefore fails POSITIVE but passes NOT_NEGATIVE, and UNIT_INTERVAL accepts both 0 and 1.
    // NaN fails every range, because its comparisons are false.
    bool Holds(float value) const { return (minExcluded ? value > min : value >= min) && value <= max; }
};
inline constexpr ValueRange POSITIVE{0.0f, std::numeric_limits<float>::infinity(), true, "must be positive"};
inline constexpr ValueRange NOT_NEGATIVE{0.0f, std::numeric_limits<float>::infinity(), false,
                                         "must not be negative"};
inline constexpr ValueRange UNIT_INTERVAL{0.0f, 1.0f, false, "must lie between 0 and 1"};

namespace detail {

// For vectors each component is tested on its own, so with POSITIVE the value (1, 0, 2) fails
// because of its second component. Bool, integer vector and list fields stop the build.
template <class M>
bool InRange(const M& value, const ValueRange& range) {
    if constexpr (std::is_arithmetic_v<M> && !std::is_same_v<M, bool>) {
        return range.Holds(static_cast<float>(value));
    } else if constexpr (std::is_same_v<M, Vector2> || std::is_same_v<M, Vector3> ||
                         std::is_same_v<M, Vector4>) {
        for (int i = 0; i < M::length(); ++i)
            if (!range.Holds(value[i])) return false;
        return true;
    } else {
        static_assert(ALWAYS_FALSE<M>, "ranges apply to number and float vector fields");
    }
}

// Bool is tested before the integers because is_integral is true for it as well. Types such as
// enums and vectors become Other, and a method taking one gets no constant call.
template <class P>
constexpr ArgumentKind ArgumentKindOf() {
    if constexpr (std::is_same_v<P, bool>)
        return ArgumentKind::Bool;
    else if constexpr (std::is_integral_v<P>)
        return ArgumentKind::Int;
    else if constexpr (std::is_floating_point_v<P>)
        return ArgumentKind::Float;
    else if constexpr (std::is_same_v<P, std::string>)
        return ArgumentKind::String;
    else
        return ArgumentKind::Other;
}

// The variant stores whole numbers as int and fractions as float, so a `short` or `double`
// parameter is converted from those. std::get throws when the variant holds another alternative,
// so the constant has to match the kind recorded for the parameter.
template <class P>
P ConstantAs(const ConstantArgument& a) {
    if constexpr (std::is_same_v<P, bool>)
        return std::get<bool>(a);
    else if constexpr (std::is_integral_v<P>)
        return static_cast<P>(std::get<int>(a));
    else if constexpr (std::is_floating_point_v<P>)
        return static_cast<P>(std::get<float>(a));
    else
        return std::get<std::string>(a);
}

} // namespace detail

// Fills the TypeInfo passed to it, which must outlive the builder. The stored lambdas capture
// member and method pointers but never the builder, so the builder itself can be a short-lived
// local.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    // A data field; `member` may belong to a base of T.
    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member) {
        AddField(MakeField(std::move(name), member));
        return *this;
    }

    // A data field whose value must keep `range`; the member is left as it was when it does not.
    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member, const ValueRange& range) {
        FieldInfo f = MakeField(std::move(name), member);
        // Replaces only the reader; the writer and any remapper from MakeField stay. The value is
        // read into a copy of the member, which is moved back only after both the codec and the
        // range accept it.
        f.read = [member, range](void* self, const Json& j, ReadContext& c) {
            M value = static_cast<T*>(self)->*member;
            const size_t before = c.errors.size();
            Codec<M>::Read(j, value, c);
            // Stops after a codec error, so one bad value does not bring a range message as well.
            if (c.errors.size() != before) return;
            // A field declared with POSITIVE and given 0 reports "must be positive, got 0".
            if (!detail::InRange(value, range)) return c.Error(std::string(range.rule) + ", got " + j.dump());
            static_cast<T*>(self)->*member = std::move(value);
        };
        AddField(std::move(f));
        return *this;
    }

    // Marks the field just declared as one the data format keeps but the engine cannot honour:
    // a file that changes it still loads, with a warning that names the field and says `why`.
    TypeBuilder& WarnWhenSet(const char* why) {
        // Covers a call made before any field was added, and one that follows a duplicate name. In
        // both cases lastField_ is SIZE_MAX and nothing is wrapped.
        if (lastField_ >= info_.fields.size()) return *this;
        FieldInfo& f = info_.fields[lastField_];
        // The current reader is captured before it is replaced, so a range check set by Field
        // still runs inside the new one.
        f.read = [read = f.read, write = f.write, name = f.name, why](void* self, const Json& j,
                                                                      ReadContext& c) {
            // The field's type is no longer known here, so its value is compared in written form,
            // before and after the read. A file that repeats the value already held gives no
            // warning, and neither does a read that reported an error.
            const Json before = write(self, WriteContext{});
            const size_t errors = c.errors.size();
            read(self, j, c);
            if (c.errors.size() == errors && write(self, WriteContext{}) != before)
                detail::WarnAt(c, name + " " + why);
        };
        return *this;
    }

    // A method persistent event bindings may call.
    template <class R, class C, class... A>
    TypeBuilder& Method(std::string name, R (C::*method)(A...)) {
        // The parameter types are passed explicitly, since they cannot be deduced from a generic
        // callable. Whatever the method returns is dropped.
        return AddMethod<A...>(std::move(name),
                               [method](T* self, const std::decay_t<A>&... a) { (self->*method)(a...); });
    }
    template <class R, class C, class... A>
    TypeBuilder& Method(std::string name, R (C::*method)(A...) const) {
        // Pointers to const methods are a distinct type, which is why this overload exists beside
        // the one above.
        return AddMethod<A...>(std::move(name),
                               [method](T* self, const std::decay_t<A>&... a) { (self->*method)(a...); });
    }

    // Takes the fields and methods B's Reflect declares (B is a base of T).
    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T> && detail::Reflectable<B>);
        // B's Reflect expects a builder for B, so it fills this scratch TypeInfo first. Its
        // lambdas treat `self` as a B, whereas callers of T's entries pass a T, so each is wrapped
        // in one that converts the pointer.
        TypeInfo baseInfo;
        TypeBuilder<B> builder(baseInfo);
        B::Reflect(builder);
        for (FieldInfo& f : baseInfo.fields) {
            FieldInfo g;
            g.name = f.name;
            g.kind = f.kind;
            g.read = [r = f.read](void* self, const Json& j, ReadContext& c) { r(AsBase<B>(self), j, c); };
            g.write = [w = f.write](const void* self, const WriteContext& c) {
                return w(static_cast<const B*>(static_cast<const T*>(self)), c);
            };
            // Left empty when the base field has none, because AddField takes a set remapper as
            // the sign of a reference field.
            if (f.remap) g.remap = [m = f.remap](void* self, const ObjectRemap& r) { m(AsBase<B>(self), r); };
            // Goes through the duplicate check, so a field T declared earlier under the same name
            // wins over the base's.
            AddField(std::move(g));
        }
        for (MethodInfo& m : baseInfo.methods) {
            MethodInfo n = m;
            // An empty callConstant means the method cannot be called with a constant; wrapping it
            // regardless would hide that.
            if (m.callConstant)
                n.callConstant = [f = m.callConstant](void* self, const ConstantArgument& a) {
                    f(AsBase<B>(self), a);
                };
            n.callDynamic = [f = m.callDynamic](void* self, const void* a) { f(AsBase<B>(self), a); };
            info_.methods.push_back(std::move(n));
        }
        return *this;
    }

private:
    template <class M, class C>
    static FieldInfo MakeField(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        static_assert(!std::is_function_v<M>, "use Method for member functions");
        // Makes sure a nested record type is in the registry before its outer type can be read,
        // since ReadRecord and Write are given only the type's typeid.
        Codec<M>::Prepare();
        FieldInfo f;
        f.name = std::move(name);
        f.kind = Codec<M>::Kind();
        // `self` must be the address of a T, even when the member belongs to a base; the cast from
        // `void*` checks nothing.
        f.read = [member](void* self, const Json& j, ReadContext& c) {
            Codec<M>::Read(j, static_cast<T*>(self)->*member, c);
        };
        f.write = [member](const void* self, const WriteContext& c) {
            return Codec<M>::Write(static_cast<const T*>(self)->*member, c);
        };
        if constexpr (Codec<M>::HAS_REFS)
            f.remap = [member](void* self, const ObjectRemap& r) {
                Codec<M>::Remap(static_cast<T*>(self)->*member, r);
            };
        return f;
    }

    // Goes through T because the B part may lie at a different address inside T, as with multiple
    // inheritance. Casting the `void*` straight to `B*` would skip that adjustment.
    template <class B>
    static void* AsBase(void* self) {
        return static_cast<B*>(static_cast<T*>(self));
    }

    void AddField(FieldInfo f) {
        // Kept as an index, not a pointer, since adding fields can move the vector's storage.
        lastField_ = info_.fields.size();
        // The first field of a name wins. Resetting lastField_ keeps a following WarnWhenSet from
        // attaching itself to some other field.
        if (info_.FindField(f.name)) {
            lastField_ = SIZE_MAX;
            return;
        }
        // Must come before the push: the current size is the index the new field is about to get.
        // With three fields present, the fourth is recorded as 3.
        if (f.remap) info_.referenceFields.push_back(info_.fields.size());
        info_.fields.push_back(std::move(f));
    }

    template <class... A, class Call>
    TypeBuilder& AddMethod(std::string name, Call call) {
        // `int` and `const int&` pass, `int&` does not, as arguments are handed over as const
        // references.
        static_assert(((!std::is_lvalue_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>)&&...),
                      "bindable methods take their arguments by value or const reference");
        MethodInfo m;
        m.name = std::move(name);
        m.parameters = {detail::ArgumentKindOf<std::decay_t<A>>()...};
        // Built from decayed types, so a method taking `const std::string&` and one taking
        // `std::string` share a signature.
        m.signature = typeid(std::tuple<std::decay_t<A>...>);
        m.callDynamic = [call](void* self, const void* arguments) {
            // The caller must pass a tuple of const references to exactly the decayed parameter
            // types. Nothing in the pointer can confirm that, so the signature has to be matched
            // beforehand.
            const auto& t = *static_cast<const std::tuple<const std::decay_t<A>&...>*>(arguments);
            std::apply([&](const auto&... a) { call(static_cast<T*>(self), a...); }, t);
        };
        if constexpr (sizeof...(A) == 0) {
            // A method without parameters can be called this way too; the constant is ignored.
            m.callConstant = [call](void* self, const ConstantArgument&) { call(static_cast<T*>(self)); };
        } else if constexpr (sizeof...(A) == 1) {
            using P = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
            // A single parameter of kind Other, and any method with two or more parameters, leaves
            // callConstant empty.
            if constexpr (detail::ArgumentKindOf<P>() != ArgumentKind::Other)
                m.callConstant = [call](void* self, const ConstantArgument& a) {
                    call(static_cast<T*>(self), detail::ConstantAs<P>(a));
                };
        }
        if (!info_.FindMethod(m.name)) info_.methods.push_back(std::move(m));
        return *this;
    }

    TypeInfo& info_;
    // Index of the field the last Field call added; SIZE_MAX when it added none.
    size_t lastField_ = SIZE_MAX;
};

namespace detail {

// Leaves `kind` and the creation functions to the caller. A type without a Reflect function is
// valid and simply gets no fields.
template <class T>
std::unique_ptr<TypeInfo> BuildTypeInfo(std::string name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    info->type = typeid(T);
    if constexpr (Reflectable<T>) {
        TypeBuilder<T> builder(*info);
        T::Reflect(builder);
    }
    return info;
}

template <class T>
void EnsureValueType() {
    if (TypeRegistry::Has(typeid(T))) return;
    // No name is given for a record met only as a field, so it is registered under its C++ type
    // name.
    auto info = BuildTypeInfo<T>(DemangledName(typeid(T)));
    info->kind = TypeKind::Value;
    TypeRegistry::Add(std::move(info));
}

void RegisterDataAssetLoader(std::type_index type);

} // namespace detail

// Registers a component or data asset type under the name data files use. Idempotent; call it from
// the module's registration function, never from a static initialiser.
template <class T>
const TypeInfo* RegisterType(std::string name) {
    static_assert(std::is_base_of_v<Component, T> || std::is_base_of_v<DataAsset, T>,
                  "RegisterType takes components and data assets; use RegisterValueType for records");
    // A repeated call returns the first entry and ignores the new name.
    if (const TypeInfo* existing = TypeRegistry::Find(typeid(T))) return existing;
    InstallReflectionHooks();
    auto info = detail::BuildTypeInfo<T>(std::move(name));
    if constexpr (std::is_base_of_v<Component, T>) {
        static_assert(std::is_default_constructible_v<T>, "registered components need a default constructor");
        info->kind = TypeKind::Component;
        info->addTo = [](GameObject& object) -> Component* { return object.AddComponent<T>(); };
        // The result is a `T*` turned into `void*`, which is the address the field lambdas cast
        // back from; passing the `Component*` itself could give a different one. Null means the
        // component is not a T.
        info->fromComponent = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
    } else {
        info->kind = TypeKind::DataAsset;
        info->createAsset = []() -> std::shared_ptr<DataAsset> { return std::make_shared<T>(); };
        info->fromAsset = [](DataAsset* a) -> void* { return dynamic_cast<T*>(a); };
    }
    const TypeInfo* added = TypeRegistry::Add(std::move(info));
    // `info` has been moved away by now, so the outcome is judged by `added`, and no loader is
    // registered when that is null.
    if constexpr (std::is_base_of_v<DataAsset, T>)
        if (added) detail::RegisterDataAssetLoader(typeid(T));
    return added;
}

// Registers a plain struct with a Reflect function as a nested value record.
template <class T>
const TypeInfo* RegisterValueType(std::string name) {
    // Declaring a field of this type registers it under its C++ name, and that entry would be
    // returned here with `name` ignored. Call this before registering any type that has such a
    // field.
    if (const TypeInfo* existing = TypeRegistry::Find(typeid(T))) return existing;
    auto info = detail::BuildTypeInfo<T>(std::move(name));
    info->kind = TypeKind::Value;
    return TypeRegistry::Add(std::move(info));
}

// Names an enum's members for data files: RegisterEnum<Mode>("Mode", {{"Slow", Mode::Slow}, ...}).
template <class E>
void RegisterEnum(std::string name, std::initializer_list<std::pair<const char*, E>> members) {
    static_assert(std::is_enum_v<E>);
    EnumInfo info;
    info.name = std::move(name);
    for (const auto& [memberName, value] : members)
        info.members.emplace_back(memberName, static_cast<int64_t>(value));
    TypeRegistry::AddEnum(typeid(E), std::move(info));
}

// Only looks the type up and never registers it, so check for null when T may not have been
// registered yet.
template <class T>
const TypeInfo* TypeOf() {
    return TypeRegistry::Find(typeid(T));
}

} // namespace engine
