#include "treeview/DataStringTree.h"

TCustomDataStringTree::TCustomDataStringTree(TComponent* AOwner) : TBaseDataTree(AOwner)
{
    // The base tree made plain options (still at their defaults); a string tree carries the string options.
    FOptions = std::make_unique<TStringTreeOptions>(this);
    FInternalDataOffset = ReserveInternalData(sizeof(uint32_t));
}
