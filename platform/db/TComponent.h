#pragma once

#include <string>

namespace db {

// A named component. While loading, property assignments that would act (opening a
// connection, activating a table) are only stored; Loaded() acts on them once every
// reference between components has been resolved.
class TComponent {
public:
    explicit TComponent(std::string name = {}) : name_(std::move(name)) {}
    virtual ~TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    bool IsLoading() const { return loading_; }
    void BeginLoading() { loading_ = true; }
    // Ends loading. Components that open here catch their own failure and report it through
    // the error display instead of throwing.
    virtual void Loaded() { loading_ = false; }

private:
    std::string name_;
    bool loading_ = false;
};

}  // namespace db
