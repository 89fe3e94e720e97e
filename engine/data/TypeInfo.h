// What the reflection layer knows about a registered type: its name, fields and bindable methods,
// and how to create it. Loading, saving, reference remapping and event bindings all read this.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace engine {

class Component;
class GameObject;
class ObjectRemap;
class DataAsset;

using Json = nlohmann::json;

// One problem found while reading a file, located by the file and a JSON pointer into it.
struct LoadError {
    std::string file;
    std::string pointer;
    std::string message;
    // "assets/Levels/L1.json: /root/components/0/fields/speed: expected a number"
    std::string Text() const;
};

// State of one file being read: where we are in it and what went wrong so far.
class ReadContext {
public:
    static constexpr size_t MAX_ERRORS = 200;

    // Shown in messages, e.g. "assets/Levels/L1.json".
    std::string file;
    // JSON pointer of the value being read.
    std::string pointer;
    std::vector<LoadError> errors;
    // Root of the object tree being read; references name objects by their path from it.
    // Null while reading a data asset, where object references make no sense.
    GameObject* root = nullptr;

    void Error(std::string message);
    bool Failed() const { return !errors.empty(); }
};

// Appends a token to the context's JSON pointer for the life of the scope.
class PointerScope {
public:
    PointerScope(ReadContext& context, std::string_view token);
    PointerScope(ReadContext& context, size_t index);
    ~PointerScope() { context_.pointer.resize(size_); }
    PointerScope(const PointerScope&) = delete;
    PointerScope& operator=(const PointerScope&) = delete;

private:
    ReadContext& context_;
    size_t size_;
};

// State of one tree being written back to JSON.
struct WriteContext {
    // References are written as paths from this object; null for data assets.
    const GameObject* root = nullptr;
};

struct FieldInfo {
    std::string name;
    // Readable kind for messages and docs, e.g. "list of Vector3".
    std::string kind;
    std::function<void(void* self, const Json& value, ReadContext& context)> read;
    std::function<Json(const void* self, const WriteContext& context)> write;
    // Set only for fields that hold object or component references somewhere inside.
    std::function<void(void* self, const ObjectRemap& remap)> remap;
};

enum class ArgumentKind : uint8_t { Bool, Int, Float, String, Other };
// The constant argument a persistent event binding passes; monostate when it passes none.
using ConstantArgument = std::variant<std::monostate, bool, int, float, std::string>;

struct MethodInfo {
    std::string name;
    std::vector<ArgumentKind> parameters;
    // typeid(std::tuple<decayed parameter types...>): an event with the same signature passes its
    // own arguments through.
    std::type_index signature = typeid(void);
    // Set for methods without parameters or with one bool, int, float or string parameter.
    std::function<void(void* self, const ConstantArgument& argument)> callConstant;
    // Arguments come as a `const std::tuple<const A&...>*` of the parameter types.
    std::function<void(void* self, const void* arguments)> callDynamic;
};

enum class TypeKind : uint8_t { Component, DataAsset, Value };

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    TypeKind kind = TypeKind::Value;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    // Indices of fields with a remap function.
    std::vector<size_t> referenceFields;

    // Components: adds a default-made instance to an object.
    Component* (*addTo)(GameObject& object) = nullptr;
    // Components: the component viewed as this type, or null when it is not one.
    void* (*fromComponent)(Component* component) = nullptr;
    // Data assets: a default-made instance, and an asset viewed as this type (null if not one).
    std::shared_ptr<DataAsset> (*createAsset)() = nullptr;
    void* (*fromAsset)(DataAsset* asset) = nullptr;

    const FieldInfo* FindField(std::string_view fieldName) const;
    const MethodInfo* FindMethod(std::string_view methodName) const;
};

struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, int64_t>> members;
};

class TypeRegistry {
public:
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);
    static std::vector<const TypeInfo*> All();
    static const EnumInfo* FindEnum(std::type_index type);

    // Keeps the first registration of a type; a second type under a taken name is refused with an error.
    static const TypeInfo* Add(std::unique_ptr<TypeInfo> info);
    static void AddEnum(std::type_index type, EnumInfo info);
    static bool Has(std::type_index type) { return Find(type) != nullptr; }
};

// Reads a JSON object of field values into `self`, a `info`-typed object; unknown fields are errors.
void ReadFields(const TypeInfo& info, void* self, const Json& fields, ReadContext& context);
Json WriteFields(const TypeInfo& info, const void* self, const WriteContext& context);
void RemapFields(const TypeInfo& info, void* self, const ObjectRemap& remap);

// Readable name of a C++ type: the registered name when there is one, else the demangled name.
std::string DemangledName(const std::type_info& type);
std::string TypeDisplayName(std::type_index type);

// Installs the Component hooks (reference remapping on Instantiate, registered type names).
void InstallReflectionHooks();

} // namespace engine
