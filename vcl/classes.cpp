// SPDX-License-Identifier: MIT
#include "vcl/classes.h"

#include <algorithm>
#include <typeindex>

#include "vcl/component.h"
#include "vcl/errors.h"
#include "vcl/sysutils.h"

namespace Vcl {

namespace {

struct TPalettePage {
    std::string Name;
    std::vector<const TClassInfo*> Classes;
};

struct TRegistry {
    std::vector<const TClassInfo*> Classes;
    std::vector<TPalettePage> Pages;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

}  // namespace

void RegisterClass(const TClassInfo& info) {
    auto& classes = Registry().Classes;
    if (std::find(classes.begin(), classes.end(), &info) != classes.end()) return;
    if (FindClass(info.Name) != nullptr)
        throw EFilerError("a class named " + ForMessage(info.Name) + " is already registered");
    classes.push_back(&info);
}

void UnregisterClass(const TClassInfo& info) noexcept {
    auto& registry = Registry();
    std::erase(registry.Classes, &info);
    for (auto& page : registry.Pages) std::erase(page.Classes, &info);
    std::erase_if(registry.Pages, [](const TPalettePage& page) { return page.Classes.empty(); });
}

const TClassInfo* FindClass(std::string_view name) noexcept {
    for (const TClassInfo* info : Registry().Classes)
        if (SameText(info->Name, name)) return info;
    return nullptr;
}

const TClassInfo& GetClass(std::string_view name) {
    if (const TClassInfo* info = FindClass(name)) return *info;
    throw EClassNotFound("class " + ForMessage(name) + " not found");
}

const TClassInfo* ClassInfoOf(const TComponent& component) noexcept {
    const std::type_index type(typeid(component));
    if (type == std::type_index(*TComponentInfo.Type)) return &TComponentInfo;
    for (const TClassInfo* info : Registry().Classes)
        if (type == std::type_index(*info->Type)) return info;
    return nullptr;
}

TComponent* CreateComponent(std::string_view name, TComponent* owner) { return GetClass(name).Create(owner); }

void RegisterComponents(const std::string& page, std::initializer_list<const TClassInfo*> classes) {
    for (const TClassInfo* info : classes) RegisterClass(*info);
    if (classes.size() == 0) return;
    auto& pages = Registry().Pages;
    auto it = std::find_if(pages.begin(), pages.end(), [&](const TPalettePage& p) { return p.Name == page; });
    if (it == pages.end()) it = pages.insert(pages.end(), TPalettePage{page, {}});
    for (const TClassInfo* info : classes)
        if (std::find(it->Classes.begin(), it->Classes.end(), info) == it->Classes.end()) it->Classes.push_back(info);
}

std::vector<std::string> PalettePages() {
    std::vector<std::string> names;
    for (const auto& page : Registry().Pages) names.push_back(page.Name);
    return names;
}

std::vector<const TClassInfo*> PaletteClasses(std::string_view page) {
    for (const auto& p : Registry().Pages)
        if (p.Name == page) return p.Classes;
    return {};
}

namespace detail {
std::vector<const TClassInfo*> RegisteredClasses() { return Registry().Classes; }
}  // namespace detail

}  // namespace Vcl
