// Actions and action lists: the references between them and their image lists, kept safe by free
// notification.
#include "framework/ActnList.h"

#include "framework/ImageList.h"

void TCustomActionList::LinkImages(TCustomImageList*& Field, TCustomImageList* Value)
{
    if (Field)
        Field->RemoveFreeNotification(this);
    Field = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TCustomActionList::SetImages(TCustomImageList* Value)
{
    LinkImages(FImages, Value);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

void TActionManager::SetDisabledImages(TCustomImageList* Value)
{
    LinkImages(FDisabledImages, Value);
}

void TActionManager::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomActionList::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDisabledImages)
        FDisabledImages = nullptr;
}

void TCustomAction::SetActionList(TCustomActionList* Value)
{
    if (FActionList)
        FActionList->RemoveFreeNotification(this);
    FActionList = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TCustomAction::Notification(TComponent* AComponent, TOperation Operation)
{
    TBasicAction::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FActionList)
        FActionList = nullptr;
}
