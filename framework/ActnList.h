#pragma once
// Actions as far as the styled menus read them: an action belongs to an action list, whose images it names
// by index; an action manager adds images for disabled commands. What an action would also lend its items
// (caption, state, execution) is not built: nothing in the program uses actions for that.

#include "framework/Component.h"

class TCustomImageList;

// Refers to its image lists without owning them: a list that goes is forgotten.
class TCustomActionList : public TComponent {
public:
    using TComponent::TComponent;
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TCustomImageList* FImages = nullptr;
};

class TActionManager : public TCustomActionList {
public:
    using TCustomActionList::TCustomActionList;
    // The images its disabled commands show, when there are such.
    TCustomImageList* DisabledImages() const { return FDisabledImages; }
    void SetDisabledImages(TCustomImageList* Value);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TCustomImageList* FDisabledImages = nullptr;
};

class TBasicAction : public TComponent {
public:
    using TComponent::TComponent;
};

// An action of a list; the items that show it take its image index.
class TCustomAction : public TBasicAction {
public:
    using TBasicAction::TBasicAction;
    TCustomActionList* ActionList() const { return FActionList; }
    void SetActionList(TCustomActionList* Value);
    int ImageIndex = -1;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TCustomActionList* FActionList = nullptr;
};
