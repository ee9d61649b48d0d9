// TComponent: the base of every component, with an owner that frees what it owns.
//
//   Vcl::TComponent form{nullptr};
//   auto* child = new Vcl::TComponent(&form);   // owned by form
//   child->SetName("Child1");
//   // ~form deletes child
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vcl {

class TComponent {
public:
    explicit TComponent(TComponent* AOwner);
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return FOwner; }

    // Components owned by this one, in the order they were inserted.
    int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }
    // The owned component of that name, compared as identifiers are (without regard to case).
    TComponent* FindComponent(const std::string& name) const;

    const std::string& Name() const noexcept { return FName; }
    void SetName(const std::string& value) { FName = value; }

    std::intptr_t Tag() const noexcept { return FTag; }
    void SetTag(std::intptr_t value) noexcept { FTag = value; }

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component) noexcept;

    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
    std::string FName;
    std::intptr_t FTag = 0;
};

}  // namespace Vcl
