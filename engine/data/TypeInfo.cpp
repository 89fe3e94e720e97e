/*
 * Keeps the table of reflected types and reads, writes and remaps their fields through functions
 * stored with each field. Types are owned in one list and looked up by C++ type or by name, while
 * enums have a table of their own. Reading collects errors along with their place in the JSON
 * instead of stopping at the first. The hooks installed at the end let Component reach this data
 * through an object's runtime type.
 */
#include "engine/data/TypeInfo.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <unordered_map>

namespace engine {
namespace {

struct Registry {
    // Owns the entries. The maps below borrow plain pointers, which stay valid as the vector grows
    // because each TypeInfo has its own allocation.
    std::vector<std::unique_ptr<TypeInfo>> types;
    std::unordered_map<std::type_index, TypeInfo*> byType;
    // std::less<> allows lookup by string_view without building a std::string.
    std::map<std::string, TypeInfo*, std::less<>> byName;
    std::unordered_map<std::type_index, EnumInfo> enums;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

// Escapes as JSON Pointer requires, so a key containing a slash stays one token: "a/b~c" is
// appended as "/a~1b~0c".
void AppendToken(std::string& pointer, std::string_view token) {
    pointer += '/';
    for (char ch : token) {
        if (ch == '~')
            pointer += "~0";
        else if (ch == '/')
            pointer += "~1";
        else
            pointer += ch;
    }
}

void RemapHook(Component& component, const ObjectRemap& remap) {
    const TypeInfo* info = TypeRegistry::Find(typeid(component));
    if (!info || info->referenceFields.empty()) return;
    // Field functions take an untyped pointer, so the type's own conversion must supply it: a
    // Component base can sit at a different address from the whole object.
    void* self = info->fromComponent(&component);
    if (self) RemapFields(*info, self, remap);
}

// The returned pointer refers to the registry's own string; it is null for an unregistered type.
const std::string* TypeNameHook(const Component& component) {
    const TypeInfo* info = TypeRegistry::Find(typeid(component));
    return info ? &info->name : nullptr;
}

} // namespace

std::string LoadError::Text() const {
    return file + ": " + (pointer.empty() ? std::string("/") : pointer) + ": " + message;
}

void ReadContext::Error(std::string message) {
    // The call after the limit adds this notice in place of its own message, which takes the size
    // to MAX_ERRORS + 1. Later calls then return at the next check, so the notice appears once.
    if (errors.size() == MAX_ERRORS)
        errors.push_back({file, pointer, "too many errors; the rest are not shown"});
    if (errors.size() > MAX_ERRORS) return;
    errors.push_back({file, pointer, std::move(message)});
}

// The length is stored before the body appends the token, so it marks where the enclosing pointer
// ends.
PointerScope::PointerScope(ReadContext& context, std::string_view token)
    : context_(context), size_(context.pointer.size()) {
    AppendToken(context.pointer, token);
}

PointerScope::PointerScope(ReadContext& context, size_t index)
    : context_(context), size_(context.pointer.size()) {
    context.pointer += '/';
    context.pointer += std::to_string(index);
}

const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
    for (const FieldInfo& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view methodName) const {
    for (const MethodInfo& m : methods)
        if (m.name == methodName) return &m;
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    auto& names = Reg().byName;
    auto it = names.find(name);
    return it == names.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) {
    auto& types = Reg().byType;
    auto it = types.find(type);
    return it == types.end() ? nullptr : it->second;
}

// Listed in order of registration.
std::vector<const TypeInfo*> TypeRegistry::All() {
    std::vector<const TypeInfo*> out;
    for (const auto& t : Reg().types) out.push_back(t.get());
    return out;
}

const EnumInfo* TypeRegistry::FindEnum(std::type_index type) {
    auto& enums = Reg().enums;
    auto it = enums.find(type);
    return it == enums.end() ? nullptr : &it->second;
}

const TypeInfo* TypeRegistry::Add(std::unique_ptr<TypeInfo> info) {
    Registry& r = Reg();
    // Registering a type again returns the first entry and discards the new one. This comes before
    // the name check, which would otherwise report a type as clashing with itself.
    if (auto it = r.byType.find(info->type); it != r.byType.end()) return it->second;
    if (auto it = r.byName.find(info->name); it != r.byName.end()) {
        Log::Error("RegisterType: the name " + info->name + " is already taken by another type");
        return nullptr;
    }
    // Taken before the move, which leaves `info` null.
    TypeInfo* raw = info.get();
    r.types.push_back(std::move(info));
    r.byType.emplace(raw->type, raw);
    r.byName.emplace(raw->name, raw);
    return raw;
}

void TypeRegistry::AddEnum(std::type_index type, EnumInfo info) {
    // The first registration stays; try_emplace ignores later ones for the same type.
    Reg().enums.try_emplace(type, std::move(info));
}

// Fields absent from the JSON keep their current values. An unknown key is reported and the
// remaining ones are still read.
void ReadFields(const TypeInfo& info, void* self, const Json& fields, ReadContext& context) {
    if (!fields.is_object()) return context.Error("expected an object of " + info.name + " fields");
    for (const auto& [key, value] : fields.items()) {
        // Lives for one iteration, so errors raised while reading the value carry this key in
        // their pointer.
        PointerScope scope(context, key);
        const FieldInfo* field = info.FindField(key);
        if (!field) {
            context.Error(info.name + " has no field '" + key + "'");
            continue;
        }
        field->read(self, value, context);
    }
}

Json WriteFields(const TypeInfo& info, const void* self, const WriteContext& context) {
    Json out = Json::object();
    for (const FieldInfo& f : info.fields) out[f.name] = f.write(self, context);
    return out;
}

void RemapFields(const TypeInfo& info, void* self, const ObjectRemap& remap) {
    // referenceFields holds indices into `fields`, so reordering that list without updating them
    // would remap the wrong fields.
    for (size_t i : info.referenceFields) info.fields[i].remap(self, remap);
}

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    // __cxa_demangle allocates the buffer with malloc and leaves it to the caller; on failure it
    // is null, which free accepts.
    std::free(demangled);
    // Tests only the start of the name, and 8 is the length of "engine::": "engine::Scene" becomes
    // "Scene".
    if (name.rfind("engine::", 0) == 0) name = name.substr(8);
    return name;
}

// Prefers the registered type name, then the enum name, and falls back to the demangled C++ name.
// A type_index does not expose its type_info, so the demangling works from name() here.
std::string TypeDisplayName(std::type_index type) {
    if (const TypeInfo* info = TypeRegistry::Find(type)) return info->name;
    if (const EnumInfo* e = TypeRegistry::FindEnum(type)) return e->name;
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    if (name.rfind("engine::", 0) == 0) name = name.substr(8);
    return name;
}

void InstallReflectionHooks() {
    // Makes repeated calls harmless: the hooks are set once.
    static bool installed = false;
    if (installed) return;
    installed = true;
    Component::SetDefaultRemapHook(&RemapHook);
    Component::SetTypeNameHook(&TypeNameHook);
}

} // namespace engine
