#pragma once
// The process's accessibility factory: providers that make IAccessible objects for trees register here,
// and a tree asks it when a client requests the tree's object model (WM_GETOBJECT).

#include <vector>

#include <guiddef.h>

class TBaseDataTree;
struct IAccessible;

// The accessible-object interface's id. The one the import library offers is the system library's data
// export, which a static link resolves to a jump stub instead of the id: every request would name garbage.
extern const IID TreeIID_IAccessible;

// Makes the accessible object for a tree; the answer carries one reference for the caller (or is nil).
class IVTAccessibleProvider {
public:
    virtual IAccessible* CreateIAccessible(TBaseDataTree* ATree) = 0;

protected:
    ~IVTAccessibleProvider() = default;
};

class TVTAccessibilityFactory {
public:
    // Providers are kept in registration order, each once; the application keeps them alive.
    void RegisterAccessibleProvider(IVTAccessibleProvider* AProvider);
    void UnRegisterAccessibleProvider(IVTAccessibleProvider* AProvider);
    // The first provider makes a tree's own object; for its item object the later providers are asked
    // first, from the last registered down.
    IAccessible* CreateIAccessible(TBaseDataTree* ATree);
    size_t ProviderCount() const { return FAccessibleProviders.size(); }

private:
    std::vector<IVTAccessibleProvider*> FAccessibleProviders;
};

TVTAccessibilityFactory& GetAccessibilityFactory();
