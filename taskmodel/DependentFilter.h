#pragma once
// A filter whose list SQL takes values of other task objects (the combo box and the tree filter): the
// runner reloads it when one of those objects changes, and follows it to the data sets bound to it.

namespace kv {

class TDependentFilter {
public:
    virtual ~TDependentFilter() = default;
    // Whether a bind of the filter's list SQL names the object.
    virtual bool DependsOn(int objectId) const = 0;
    // Reads the list again; refresh keeps the current value.
    virtual void Load(bool refresh) = 0;
};

} // namespace kv
