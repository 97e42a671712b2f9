// sSkinProps: stored skins, effect and animation settings and the class-name lists of the skin manager;
// see sSkinProps.h.

#include "skin/engine/sSkinProps.h"

#include "skin/engine/acntUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"

// Holds the data behind the skin manager's settings: skins kept as packed bytes with descriptive
// values, the decision whether glowing is allowed, the animation settings and the lists of class
// names. A stored skin owns its bitmap and its byte stream from construction on, so Assign and
// ReadData refill them without creating new ones. The collection, the effects and the animations
// merely point back to their manager. The class-name lists sit in one array addressed by index,
// and the defaults are handed out separately.
TsStoredSkin::TsStoredSkin(TCollection* Collection)
    : TCollectionItem(Collection), MasterBitmap(std::make_unique<TBitmap>()),
      PackedData(std::make_unique<TMemoryStream>())
{
}

TsStoredSkin::~TsStoredSkin() = default;

void TsStoredSkin::Assign(TPersistent* Source)
{
    // A null source or one of another type leaves this item as it was.
    auto* s = dynamic_cast<TsStoredSkin*>(Source);
    if (!s)
        return;
    PackedData->Clear();
    // Rewinding moves the source's own stream position, so assigning is not without effect on the
    // source.
    s->PackedData->SetPosition(0);
    if (s->PackedData->GetSize() > 0)
        PackedData->CopyFrom(*s->PackedData, s->PackedData->GetSize());
    Name = s->Name;
    MasterBitmap->Assign(s->MasterBitmap.get());
    Shadow1Offset = s->Shadow1Offset;
    Shadow1Color = s->Shadow1Color;
    Shadow1Blur = s->Shadow1Blur;
    Shadow1Transparency = s->Shadow1Transparency;
    BorderColor = s->BorderColor;
    Version = s->Version;
    Author = s->Author;
    Description = s->Description;
}

void TsStoredSkin::ReadData(const void* Buffer, size_t Size)
{
    // New data replaces the old, and a Size of 0 leaves the stream empty. Size must fit an
    // int32_t. The final rewind lets a reader start at the first byte.
    PackedData->Clear();
    if (Size)
        PackedData->WriteBuffer(Buffer, int32_t(Size));
    PackedData->SetPosition(0);
}

TsStoredSkins::TsStoredSkins(TsSkinManager* AOwner)
    : TCollection(CollectionItemClass<TsStoredSkin>), FOwner(AOwner)
{
}

TsStoredSkins::~TsStoredSkins()
{
    FOwner = nullptr;
}

void TsStoredSkins::Assign(TPersistent*) {}

TPersistent* TsStoredSkins::GetOwner() const
{
    return FOwner;
}

int TsStoredSkins::IndexOf(const String& SkinName) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name == SkinName)
            return i;
    return -1;
}

bool TacSkinEffects::AllowGlowing() const
{
    // Without a manager this counts as not designing, and layered window support alone decides.
    bool designing = Manager && (Manager->ComponentState() & csDesigning);
    return FAllowGlowing && (LayeredWindowsSupported() || designing) && !Wow64WithoutComposition;
}

// Buttons is initialised before Manager, the last member, so it takes the parameter and not the
// member.
TacAnimEffects::TacAnimEffects(TsSkinManager* AManager) : Buttons(AManager), Manager(AManager) {}

TacAnimEffects::~TacAnimEffects() = default;

const String& ThirdPartyList::DefaultString(int Index)
{
    // Both texts are static because they are returned by reference. Every index but tpButton, even
    // one out of range, gives the single space.
    static const String space = L" ";
    static const String buttons = L"TButton";
    return Index == tpButton ? buttons : space;
}

String ThirdPartyList::GetString(int Index) const
{
    return Index >= 0 && Index < ThirdPartyListCount ? FLists[size_t(Index)] : String();
}

void ThirdPartyList::SetString(int Index, const String& Value)
{
    if (Index >= 0 && Index < ThirdPartyListCount)
        FLists[size_t(Index)] = Value;
}
