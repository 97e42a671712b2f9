// Actions and action lists: the references between them and their image lists, kept safe by free
// notification.
#include "framework/ActnList.h"

#include "framework/ComponentRef.h"
#include "framework/ImageList.h"

// Setting null or the same list again goes through the same call, so FImages has one way in and
// Notification below is the one place that clears it.
void TCustomActionList::SetImages(TCustomImageList* Value)
{
    ReferTo(*this, FImages, Value);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // A freed image list arrives here with opRemove; dropping the pointer keeps Images() from
    // handing out a dead object.
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

void TActionManager::SetDisabledImages(TCustomImageList* Value)
{
    ReferTo(*this, FDisabledImages, Value);
}

void TActionManager::Notification(TComponent* AComponent, TOperation Operation)
{
    // The inherited handler clears FImages by its own test, so one list serving as both normal and
    // disabled images is forgotten in both places.
    TCustomActionList::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDisabledImages)
        FDisabledImages = nullptr;
}

void TCustomAction::SetActionList(TCustomActionList* Value)
{
    ReferTo(*this, FActionList, Value);
}

void TCustomAction::Notification(TComponent* AComponent, TOperation Operation)
{
    TBasicAction::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FActionList)
        FActionList = nullptr;
}
