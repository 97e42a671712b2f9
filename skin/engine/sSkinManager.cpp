// sSkinManager: the skin manager's life, its properties and the choice, load and announcement of a skin;
// the loaders are in sSkinManagerLoad.cpp, the lookups in sSkinManagerLookup.cpp and the recolouring in
// sSkinManagerHue.cpp.

#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinHooks.h"

#include <shellapi.h>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Strings.h"
#include "skin/engine/acPNG.h"
#include "skin/engine/acSkinFiles.h"
#include "skin/engine/acSkinPack.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinOptions.h"
#include "skin/window_skinning/sSkinProvider.h"

// Loads the skin named by SetSkinName and announces it to the program's forms. SetSkinName chooses
// between ReloadPackedSkin and ReloadSkin, both of which fill the image, pattern and section
// arrays under a TacSkinLoadGuard that puts the previous skin back when a load throws. SendNewSkin
// and SendRemoveSkin then broadcast the outcome as SM_ALPHACMD messages, and RepaintForms redraws.
// During a load the options, the convertor and the skin folder are shared state, dropped again
// once the arrays are filled. BeginUpdate and EndUpdate hold the announcement back while several
// properties change.
TsSkinManager* DefaultSkinManager = nullptr;
bool SkinLoading = false;
// Set when a pushed skin arrives. From then on SetSkinName prefers a folder with the skin's name
// to a packed file of the same name.
bool SkinPushReceived = false;
// Exists while ApplySkinFromCopyData runs; ReloadSkin then takes these lines in place of the
// folder's Options.dat.
std::unique_ptr<TStringList> PushedOptions;
// An owning raw pointer: FreeConvertor deletes it after a load, and the load guard does so after a
// failed one.
TacSkinConvertor* CurrentSkinConvertor = nullptr;
// True while scSkinChanged is being broadcast, a time when SkinData->Active is still false.
bool NewSkinBroadcasting = false;
bool IsNTPlatform = true;
std::unique_ptr<TBitmap> DefaultShadowActive;
std::unique_ptr<TBitmap> DefaultShadowInactive;
std::function<void(const String& Text)> SkinMessageBox;

namespace {

void ShowSkinMessage(const String& Text)
{
    if (SkinMessageBox)
        SkinMessageBox(Text);
    else
        MessageBoxDlg(Text, mtError, mbOK, 0);
}

// Value must be given in lower case, because only the arguments are lowered: L"/acver" matches
// /ACVER, but L"/ACVER" would match nothing. Argument 0, the program itself, is skipped.
bool HasParam(const String& Value)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool found = false;
    for (int i = 1; argv && i < argc; ++i)
        if (LowerCase(argv[i]) == Value)
            found = true;
    // CommandLineToArgvW returns one block for the array and its strings, so a single LocalFree
    // releases both; it accepts null as well.
    LocalFree(argv);
    return found;
}

void FreeConvertor()
{
    delete CurrentSkinConvertor;
    CurrentSkinConvertor = nullptr;
}

std::unique_ptr<TacSkinOptions> OptionsFromStream(TStream& Stream)
{
    auto o = std::make_unique<TacSkinOptions>();
    o->LoadFromStream(Stream);
    return o;
}

// An options text without a single section (empty, binary, or a push of nothing) would replace the working
// skin with a blank one: it is refused like any other bad skin.
void RequireSections(const String& SkinName)
{
    // Absent options pass this test. That happens for a stored skin without any bytes, where
    // ReloadSkin has no options to parse.
    if (CurrentSkinOptions && CurrentSkinOptions->Sections().empty())
        throw EReadError(L"The skin \"" + SkinName + L"\" has no sections");
}

// A 32-bit picture from a PNG in the program's RT_RCDATA resources; none when the program has no such
// resource.
std::unique_ptr<TBitmap> ShadowFromResource(const wchar_t* Name)
{
    HRSRC res = FindResourceW(nullptr, Name, MAKEINTRESOURCEW(10));
    HGLOBAL data = res ? LoadResource(nullptr, res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        return nullptr;
    try {
        TMemoryStream m;
        m.WriteBuffer(bytes, int32_t(SizeofResource(nullptr, res)));
        // Writing left the position at the end of the stream; without the rewind the PNG reader
        // would find no data.
        m.SetPosition(0);
        TPNGGraphic png;
        png.LoadFromStream(m);
        auto b = std::make_unique<TBitmap>();
        b->Assign(&png);
        return b;
    } catch (const Exception&) {
        return nullptr; // a damaged built-in shadow only costs the default shadows
    }
}

// The unit's start-up, done when the first manager is made: the platform, the built-in shadow pictures and
// the version notice asked for on the command line.
void StartSkinManagerUnit()
{
    static bool started = false;
    if (started)
        return;
    // Set before the work starts, so that a manager created while the version message is open does
    // not run the start-up again.
    started = true;
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    IsNTPlatform = GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
#pragma GCC diagnostic pop
    // CheckShadows falls back on this pair only when both pictures were found.
    DefaultShadowActive = ShadowFromResource(L"acSHDA");
    DefaultShadowInactive = ShadowFromResource(L"acSHDI");
    if (HasParam(L"/acver"))
        ShowSkinMessage(L"Skin engine v" + TsSkinManager::Version());
}

} // namespace

// Everything a load replaces, put aside while the new skin is read so that a failed load leaves the
// previous skin as it was.
struct TacSkinLoadGuard {
    TsSkinManager& M;
    std::vector<TsGeneralData> gd;
    std::vector<TsMaskData> ma;
    std::vector<TsPatternData> pa;
    std::unique_ptr<TBitmap> Master;
    TConstantSkinData Const;
    TsSkinData Data;
    bool Packed;
    String Name;
    bool Done = false;

    // Swapping leaves the manager's arrays empty for the loaders to fill, and copies nothing. When
    // SetSkinName starts the load, FSkinName already holds the new name and SkinData->Active is
    // already false, so those are the values saved here; SetSkinName itself puts back the earlier
    // ones after a failure.
    explicit TacSkinLoadGuard(TsSkinManager& AM) : M(AM), Data(*AM.SkinData), Packed(AM.SkinIsPacked)
    {
        gd.swap(M.gd);
        ma.swap(M.ma);
        pa.swap(M.pa);
        Master.swap(M.MasterBitmap);
        Const = M.ConstData;
        Name = M.FSkinName;
    }
    // Must be the last step of a successful load. The old pictures are freed explicitly, while the
    // old patterns and master bitmap go with the guard's own members.
    void Commit()
    {
        FreeImagePictures(ma);
        Done = true;
    }
    ~TacSkinLoadGuard()
    {
        if (Done)
            return;
        // The half-read skin is released before the swaps. Afterwards its arrays would belong to
        // the guard, which frees no pictures on this path.
        M.FreeSkinImages();
        M.FreeSkinPatterns();
        M.ForgetLoadProgress();
        M.FSkinFolder.reset();
        gd.swap(M.gd);
        ma.swap(M.ma);
        pa.swap(M.pa);
        Master.swap(M.MasterBitmap);
        M.ConstData = Const;
        *M.SkinData = Data;
        M.SkinIsPacked = Packed;
        M.FSkinName = Name;
        SkinLoading = false;
        CurrentSkinOptions.reset();
        FreeConvertor();
    }
};

TsSkinManager::TsSkinManager(TComponent* AOwner) : TComponent(AOwner)
{
    StartSkinManagerUnit();
    FEffects = std::make_unique<TacSkinEffects>(this);
    FThirdParty = std::make_unique<ThirdPartyList>();
    FormShadowSize = TRect(0, 0, 0, 0);
    FIsDefault = DefaultSkinManager == nullptr;
    for (auto& l : ThirdLists) {
        l = std::make_unique<TStringList>();
        l->SetCaseSensitive(true);
    }
    SkinData = std::make_unique<TsSkinData>();
    FBuiltInSkins = std::make_unique<TsStoredSkins>(this);
    FCommonSections = std::make_unique<TStringList>();
    FCommonSections->SetCaseSensitive(true);
    FMenuSupport = std::make_unique<TacMenuSupport>();
    FAnimEffects = std::make_unique<TacAnimEffects>(this);
    // The first manager made becomes the default. Its skin data and animation effects must exist
    // by now, because the application-window hook installed next reaches them through
    // DefaultSkinManager.
    if (!DefaultSkinManager)
        DefaultSkinManager = this;
    if (DefaultSkinManager == this && IsNTPlatform)
        InstallMainWindowHook();
    FSkinableMenus = std::make_unique<TsSkinableMenus>(this);
    AfterConstruction();
}

void TsSkinManager::AfterConstruction()
{
    InitThirdPartyLists(false);
    if (FSkinDirectory.empty())
        FSkinDirectory = L"c:\\Skins";
}

TsSkinManager::~TsSkinManager()
{
    // Has to run while this manager is still the default: removing the skin calls UnInstallHook,
    // which does nothing for any other manager.
    SetActive(false);
    // The dialog hook went with the skin; the application-window hook, installed first, goes last.
    if (DefaultSkinManager == this)
        RemoveSkinHooks(this);
    FExtendedBorders = false;
    FreeSkinPatterns();
    FreeSkinImages();
    if (DefaultSkinManager == this)
        DefaultSkinManager = nullptr;
    StoreThirdPartyLists();
}

void TsSkinManager::Loaded()
{
    TComponent::Loaded();
    if (FSkinDirectory.empty())
        FSkinDirectory = L"c:\\Skins";
    if (FMenuSupport->IcoLineSkin.empty())
        FMenuSupport->IcoLineSkin = L"ICOLINE";
    InitThirdPartyLists(false);
    // SendNewSkin returns at once while the component is loading or being read, so a skin
    // activated during that time is announced here, without a repaint.
    if (FActive && !FSkinName.empty())
        SendNewSkin(false);
    UpdateDialogSkinning();
}

void TsSkinManager::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
}

// FThirdParty holds the texts as stored and ThirdLists the working lists parsed from them. Unless
// ForceDefaults is set, a default replaces only an empty text. The working lists are overwritten,
// so changes made in them are lost unless StoreThirdPartyLists ran first.
void TsSkinManager::InitThirdPartyLists(bool ForceDefaults)
{
    for (int i = 0; i < ThirdPartyListCount; ++i) {
        if (ForceDefaults || FThirdParty->GetString(i).empty())
            FThirdParty->SetString(i, ThirdPartyList::DefaultString(i));
        ThirdLists[size_t(i)]->SetText(FThirdParty->GetString(i));
    }
}

void TsSkinManager::StoreThirdPartyLists()
{
    for (int i = 0; i < ThirdPartyListCount; ++i)
        FThirdParty->SetString(i, ThirdLists[size_t(i)]->Text());
}

// The effective setting: the stored wish counts only where layered windows are supported.
// SetExtendedBorders compares against the stored wish, not against this result.
bool TsSkinManager::ExtendedBorders() const
{
    return FExtendedBorders && LayeredWindowsSupported();
}

bool TsSkinManager::IsDefault() const
{
    return DefaultSkinManager == this;
}

void TsSkinManager::SetIsDefault(bool Value)
{
    // With no default manager, even false makes this one the default. When one exists, false
    // changes nothing but FIsDefault, so the current default cannot step down this way.
    if (Value || !DefaultSkinManager) {
        FIsDefault = true;
        DefaultSkinManager = this;
        if (FActive)
            SendNewSkin(true);
        else
            SendRemoveSkin();
    } else {
        FIsDefault = DefaultSkinManager == this;
    }
}

void TsSkinManager::SetSkinnedPopups(bool Value)
{
    FSkinnedPopups = Value;
    if (Value && !(ComponentState() & csDesigning) && IsDefault())
        FSkinableMenus->UpdateMenus();
}

void TsSkinManager::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    if (Value) {
        // Must be set before SetSkinName, which merely stores the name while FActive is false.
        FActive = true;
        SetSkinName(FSkinName);
    } else {
        FActive = false;
        if (!(ComponentState() & csLoading))
            SendRemoveSkin();
        // Looked up again after SendRemoveSkin has emptied the arrays, so that ConstData does not
        // keep indexes of the removed skin.
        InitConstantIndexes();
        UpdateDialogSkinning();
    }
}

void TsSkinManager::SetCommonSections(const TStrings& Value)
{
    FCommonSections->Clear();
    for (int i = 0; i < Value.Count(); ++i) {
        String line = Value[i];
        // A line starting with a semicolon keeps its spaces; in other lines they are removed, so
        // "Color = 5" is stored as "Color=5".
        if (line.empty() || line[0] != L';')
            line = RemoveChar(line, L' ');
        FCommonSections->Add(line);
    }
    // Setting the same name again is not skipped: it reloads the skin when the manager is active.
    SetSkinName(FSkinName);
}

// Changes the path without loading anything. To switch both directory and skin, set the directory
// first and the name second, as ApplySkinFromCopyData does.
void TsSkinManager::SetSkinDirectory(const String& Value)
{
    if (Value == FSkinDirectory)
        return;
    FSkinDirectory = Value;
    SkinData->SkinPath = GetFullSkinDirectory();
}

// Resolves the directory against the program's folder. With the program in C:\App\Bin\, "..\Skins"
// gives C:\App\Skins, while ".\Skins" and plain "Skins" both give C:\App\Bin\Skins. One leading
// ".." is resolved here; further ones stay in the path for the file system. A path with a colon or
// a double backslash counts as absolute and is returned unchanged.
String TsSkinManager::GetFullSkinDirectory() const
{
    String d = FSkinDirectory;
    String app = EnsureTrailingBackslash(AppFolder());
    if (d.compare(0, 2, L"..") == 0) {
        String up = app;
        if (!up.empty())
            up.pop_back();
        while (!up.empty() && up.back() != L'\\' && up.back() != L'/')
            up.pop_back();
        return up + (d.size() > 3 ? d.substr(3) : String());
    }
    if (d.compare(0, 2, L".\\") == 0 || d.compare(0, 2, L"./") == 0)
        return app + d.substr(2);
    if (d.find(L':') == String::npos && d.find(L"\\\\") == String::npos)
        return app + d;
    return d;
}

// The packed skin of the current name, in the same skin directory where the skin folder is looked for.
String TsSkinManager::PackedFileName() const
{
    return EnsureTrailingBackslash(GetFullSkinDirectory()) + FSkinName + L".asz";
}

// Stores the name and, when active, loads and announces the skin. A load error does not reach the
// caller: it is shown as a message and the old name returns. OnAfterChange is called after a
// failed load too.
void TsSkinManager::SetSkinName(const String& Value)
{
    String old = FSkinName;
    FSkinName = Value;
    if (!FActive) {
        UpdateDialogSkinning();
        return;
    }
    THandlerEntry::Call(OnBeforeChange, this);
    // Prepared before the load, while the old skin's arrays are still in place, and skipped inside
    // BeginUpdate/EndUpdate.
    if (ExtendedBorders() && !NonAutoUpdate && FAnimEffects->SkinChanging.Active)
        PrepareSkinChangeAnimation(this);
    SkinLoading = true;
    const bool wasActive = SkinData->Active;
    // The arrays are empty or half filled during the load, so code that tests Active, such as the
    // application-window hook, must find it off.
    SkinData->Active = false;
    SkinIsPacked = SkinFileExists(PackedFileName());
    if (SkinPushReceived && DirectoryExists(EnsureTrailingBackslash(GetFullSkinDirectory()) + FSkinName))
        SkinIsPacked = false;
    bool loaded = false;
    try {
        if (SkinIsPacked)
            ReloadPackedSkin();
        else
            ReloadSkin();
        loaded = true;
    } catch (const std::exception& E) {
        // The previous skin was put back by the load itself: it stays in use and is not announced again.
        FSkinName = old;
        SkinData->Active = wasActive;
        // The framework's own exceptions carry a wide text in Message; other standard exceptions
        // offer just the 8-bit what().
        const auto* e = dynamic_cast<const Exception*>(&E);
        ShowSkinMessage(e ? e->Message : AnsiToWide(E.what()));
    }
    // ReloadSkin clears FActive when it finds no skin at all, which turns the change into a
    // removal. Inside an update nothing is announced here, as the outermost EndUpdate does it.
    if (!FActive)
        SendRemoveSkin();
    else if (loaded && !NonAutoUpdate)
        SendNewSkin(true);
    SkinLoading = false;
    THandlerEntry::Call(OnAfterChange, this);
    UpdateDialogSkinning();
}

// Takes the options from the first source that has them: a pushed text, Options.dat in the skin
// folder, the built-in skin of that name, or the first built-in skin. With none of these the
// manager becomes inactive. An exception leaves the previous skin in place through the guard and
// passes to the caller.
void TsSkinManager::ReloadSkin()
{
    if (!FActive)
        return;
    TacSkinLoadGuard guard(*this);
    SkinLoading = true;
    SkinData->SkinPath = GetFullSkinDirectory() + L"\\" + FSkinName + L"\\";
    // Every file of the skin is opened through its folder, held open for the whole load.
    FSkinFolder = std::make_unique<TSkinFolder>(SkinData->SkinPath);
    // A push replaces just the options text; the skin folder stays open for the files those
    // options name.
    if (PushedOptions) {
        CurrentSkinOptions = std::make_unique<TacSkinOptions>();
        std::vector<String> lines;
        for (int i = 0; i < PushedOptions->Count(); ++i)
            lines.push_back(PushedOptions->Get(i));
        CurrentSkinOptions->SetText(lines);
    } else {
        CurrentSkinOptions.reset();
        TSkinFileWhere where;
        // A file that is simply absent leads on to the built-in skins. One that lies outside the
        // folder, or whose place is unknown, stops the load instead of being replaced by another
        // skin.
        std::unique_ptr<THandleStream> file = FSkinFolder->Open(L"Options.dat", &where);
        if (where == TSkinFileWhere::Outside)
            throw EFOpenError(L"The options file of the skin \"" + FSkinName + L"\" lies outside the skin");
        if (where == TSkinFileWhere::CannotTell)
            throw EFOpenError(L"The system cannot tell where the options file of the skin \"" + FSkinName +
                              L"\" lies");
        if (file) {
            SkinIsPacked = false;
            CurrentSkinOptions = OptionsFromStream(*file);
        } else {
            SkinData->SkinPath.clear();
            FSkinFolder.reset();
            int index = FBuiltInSkins->IndexOf(FSkinName);
            // An unknown name is replaced by that of the first built-in skin, so FSkinName may
            // differ afterwards from what was asked for.
            if (index < 0 && FBuiltInSkins->Count() > 0) {
                FSkinName = FBuiltInSkins->Items(0)->Name;
                index = 0;
            }
            if (index < 0) {
                FActive = false; // nothing to load: the skin is removed
                // Committing here frees the old pictures and keeps the guard from restoring a skin
                // that is about to be removed.
                guard.Commit();
                SkinLoading = false;
                return;
            }
            TMemoryStream* bytes = FBuiltInSkins->Items(index)->PackedData.get();
            if (bytes->GetSize() > 0) {
                FreeConvertor();
                SkinIsPacked = true;
                CurrentSkinConvertor = new TacSkinConvertor();
                CurrentSkinConvertor->SetPackedData(bytes, false);
                ParsePackedSkin(CurrentSkinConvertor);
                // The bytes belong to the stored skin, so the convertor has to let go of them
                // before FreeConvertor deletes it; otherwise the skin could not be relied on for
                // another load.
                if (CurrentSkinConvertor)
                    CurrentSkinConvertor->DetachPackedData();
                if (!CurrentSkinConvertor || !CurrentSkinConvertor->Options)
                    throw EReadError(L"The stored skin \"" + FSkinName + L"\" has no Options.dat");
                CurrentSkinOptions = OptionsFromStream(*CurrentSkinConvertor->Options);
            } else {
                SkinIsPacked = false;
            }
        }
    }
    // Checked before the loaders run. A throw from here or from any loader below unwinds into the
    // guard, which discards what was read so far.
    RequireSections(FSkinName);
    LoadSkinImages();
    LoadSkinPatterns();
    LoadAllGeneralData();
    // Comes after the loaders, since the indexes refer to the arrays they have just filled.
    InitConstantIndexes();
    SkinLoading = false;
    CurrentSkinOptions.reset();
    FreeConvertor();
    FSkinFolder.reset();
    guard.Commit();
}

// Follows the same steps as ReloadSkin, but SkinPath is the skin directory itself, not a folder
// named after the skin, and a missing file is an error: there is no fallback to the built-in
// skins.
void TsSkinManager::ReloadPackedSkin()
{
    if (!FActive)
        return;
    TacSkinLoadGuard guard(*this);
    SkinLoading = true;
    CurrentSkinOptions.reset();
    const String file = PackedFileName();
    // The packed file and the pictures its options name are opened through the skin directory, held open
    // for the whole load.
    SkinData->SkinPath = GetFullSkinDirectory() + L"\\";
    FSkinFolder = std::make_unique<TSkinFolder>(SkinData->SkinPath);
    TSkinFileWhere where;
    std::unique_ptr<THandleStream> packed = FSkinFolder->Open(FSkinName + L".asz", &where);
    if (where == TSkinFileWhere::Outside)
        throw EFOpenError(L"The packed skin \"" + file + L"\" lies outside the skin directory");
    if (where == TSkinFileWhere::CannotTell)
        throw EFOpenError(L"The system cannot tell where the packed skin \"" + file + L"\" lies");
    if (!packed)
        throw EFOpenError(L"Cannot open file \"" + file + L"\"");
    ReadPackedSkinStream(*packed, CurrentSkinConvertor, true);
    // The file is needed only for unpacking, so its handle is closed before the pictures are
    // loaded.
    packed.reset();
    if (!CurrentSkinConvertor || !CurrentSkinConvertor->Options)
        throw EReadError(L"The packed skin \"" + file + L"\" has no Options.dat");
    CurrentSkinOptions = OptionsFromStream(*CurrentSkinConvertor->Options);
    RequireSections(FSkinName);
    LoadSkinImages();
    LoadSkinPatterns();
    LoadAllGeneralData();
    InitConstantIndexes();
    SkinLoading = false;
    CurrentSkinOptions.reset();
    FreeConvertor();
    FSkinFolder.reset();
    guard.Commit();
}

// Announces arrays that are already loaded; it reads no skin files. Active stays off until every
// form has received scSkinChanged, and the repaint comes last, when the new skin is in force.
void TsSkinManager::SendNewSkin(bool Repaint)
{
    if (ComponentState() & (csLoading | csReading))
        return;
    FreeAllGlowEffects(false);
    const bool designing = ComponentState() & csDesigning;
    // Forms are frozen only when a repaint follows, because the repaint or the last step below
    // unfreezes them.
    if (!designing && Repaint)
        LockSkinnedForms(this);
    FSkinableMenus->FSkinBorderWidth = -1;
    SkinData->Active = false;
    NewSkinBroadcasting = true;
    InitConstantIndexes();
    TMessage m;
    m.Msg = SM_ALPHACMD;
    m.WParam = MakeSkinWParam(scSkinChanged);
    m.LParam = LPARAM(this);
    BroadcastToAllForms(m);
    NewSkinBroadcasting = false;
    SkinData->Active = true;
    if (IsDefault() && !GlobalHookInstalled)
        InstallHook();
    if (Repaint)
        RepaintForms(false);
    // A repaint during the load itself does not unfreeze the forms: they must not stay without redrawing.
    if (!designing && Repaint && SkinLoading)
        UnlockSkinnedForms(this, true);
}

// Forms are told with Active already off but before the arrays are freed. SkinRemoving stays set
// throughout, and the hook goes first so that no further dialog is taken up by it.
void TsSkinManager::SendRemoveSkin()
{
    SkinRemoving = true;
    FreeAllGlowEffects(false);
    UnInstallHook();
    FSkinableMenus->FSkinBorderWidth = -1;
    SkinData->Active = false;
    TMessage m;
    m.Msg = SM_ALPHACMD;
    m.WParam = MakeSkinWParam(scSkinRemoved);
    m.LParam = LPARAM(this);
    BroadcastToAllForms(m);
    FreeSkinImages();
    FreeSkinPatterns();
    gd.clear();
    SkinRemoving = false;
}

// DoLockForms is false when the caller has already frozen the forms, as SendNewSkin does. During a
// load or at design time the refresh is sent without freezing or unfreezing.
void TsSkinManager::RepaintForms(bool DoLockForms)
{
    TMessage m;
    m.Msg = SM_ALPHACMD;
    m.LParam = LPARAM(this);
    if (!(ComponentState() & csDesigning)) {
        m.WParam = MakeSkinWParam(scBeforeRefresh);
        BroadcastToAllForms(m);
    }
    m.WParam = MakeSkinWParam(scRefresh);
    if (SkinLoading || (ComponentState() & csDesigning)) {
        BroadcastToAllForms(m);
    } else {
        if (DoLockForms)
            LockSkinnedForms(this);
        BroadcastToAllForms(m);
        // Unfreezes what this call or the new-skin announcement before it froze.
        UnlockSkinnedForms(this, true);
    }
    // Iterates over a copy, because RDW_UPDATENOW paints at once and the code run by that painting
    // may change the list.
    for (TObject* o : std::vector<TObject*>(HookedDialogList))
        if (auto* d = dynamic_cast<TacProvider*>(o); d && d->ListSW)
            if (d->CtrlHandle && IsWindowVisible(d->CtrlHandle))
                RedrawWindow(d->CtrlHandle, nullptr, nullptr,
                             RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

void TsSkinManager::UpdateSkin(bool Repaint)
{
    if (FActive)
        SendNewSkin(Repaint);
}

void TsSkinManager::BeginUpdate()
{
    ++FUpdateCount;
    NonAutoUpdate = true;
}

// Two BeginUpdate calls give a count of 2: the first EndUpdate lowers it to 1 and returns, the
// second reaches 0 and announces. A surplus EndUpdate leaves the count at 0 but still announces.
void TsSkinManager::EndUpdate(bool Repaint, bool AllowAnimation)
{
    // Updates nest: an inner EndUpdate only closes its BeginUpdate; the outermost one announces the skin.
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount > 0)
        return;
    NonAutoUpdate = false;
    // The animation is switched off for this announcement alone and gets its former setting back
    // afterwards.
    const bool anim = FAnimEffects->SkinChanging.Active;
    if (!AllowAnimation)
        FAnimEffects->SkinChanging.Active = false;
    UpdateSkin(Repaint);
    FAnimEffects->SkinChanging.Active = anim;
}

void TsSkinManager::UpdateSkinSection(const String& SectionName)
{
    // Receivers have to take the name from this field, as the message carries only the command.
    UpdatedSectionName = UpperCase(SectionName);
    TMessage m;
    m.Msg = SM_ALPHACMD;
    m.WParam = MakeSkinWParam(scSectionUpdated);
    BroadcastToAllForms(m);
}

// Loads the current skin again so that a changed property takes effect. Unlike SetSkinName it lets
// a load error through to the setter's caller; the guard has put the old skin back by then, but
// the property keeps its new value. Announcing or repainting is up to the caller.
void TsSkinManager::ReloadAfterChange(bool CheckShadowsFirst)
{
    SkinLoading = true;
    SkinIsPacked = SkinFileExists(PackedFileName());
    if (CheckShadowsFirst)
        CheckShadows();
    try {
        if (SkinIsPacked)
            ReloadPackedSkin();
        else
            ReloadSkin();
    } catch (...) {
        SkinLoading = false;
        throw;
    }
    SkinLoading = false;
}

void TsSkinManager::SetHueOffset(int Value)
{
    if (Value == FHueOffset)
        return;
    FHueOffset = Value;
    // When inactive, being read or in the middle of a load, only the value is stored. Inside an
    // update the reload still happens at once and just the repaint waits.
    if (FActive && !(ComponentState() & (csLoading | csReading)) && !SkinLoading) {
        ReloadAfterChange(false);
        if (!NonAutoUpdate)
            RepaintForms(true);
    }
}

void TsSkinManager::SetSaturation(int Value)
{
    if (Value == FSaturation)
        return;
    FSaturation = Value;
    if (FActive && !(ComponentState() & (csLoading | csReading)) && !SkinLoading) {
        ReloadAfterChange(false);
        if (!NonAutoUpdate)
            RepaintForms(true);
    }
}

void TsSkinManager::SetExtendedBorders(bool Value)
{
    if (Value == FExtendedBorders)
        return;
    FExtendedBorders = Value;
    // Tests the skin in use rather than FActive, and repaints even inside an update, unlike the
    // two colour setters.
    if (SkinData->Active && !(ComponentState() & (csLoading | csReading)) && !SkinLoading) {
        ReloadAfterChange(true);
        if (!(ComponentState() & csDesigning))
            RepaintForms(true);
    }
}

String TsSkinManager::SkinInfo() const
{
    if (!SkinData->Active)
        return L"N/A";
    wchar_t buf[32];
    swprintf(buf, 32, L"%g", SkinData->Version);
    String s = buf;
    // The decimal sign printed follows the C locale, so 7.5 may come out as "7,5"; callers get
    // "7.5" either way.
    for (wchar_t& c : s)
        if (c == L',')
            c = L'.';
    return s;
}

void TsSkinManager::SetSkinningRules(TacSkinningRules Value)
{
    FSkinningRules = Value;
    UpdateDialogSkinning();
}

void TsSkinManager::SetActiveControl(HWND Value)
{
    if (Value == FActiveControl)
        return;
    // The old control hears of the change while FActiveControl still names it, the new one after
    // the field has been updated. A null Value just deactivates.
    if (FActiveControl)
        SendSkinCommand(FActiveControl, scDeactivated, LPARAM(this));
    FActiveControl = Value;
    if (Value)
        SendSkinCommand(Value, scActivated, LPARAM(this));
}

bool TsSkinManager::GetAllowGlowing() const
{
    return FEffects->AllowGlowing();
}

void TsSkinManager::SetAllowGlowing(bool Value)
{
    FEffects->SetAllowGlowing(Value);
}

// The framework shows its message boxes and file dialogs in the system's own newest style, which the
// dialog hook cannot skin; nothing needs switching as long as standard dialogs stay unskinned.
void TsSkinManager::UpdateDialogSkinning() {}

// Must be called on the thread that creates the dialogs, because the hook covers the calling
// thread alone. GlobalHookInstalled is set even if Windows refuses the hook, which is why
// UnInstallHook tests the handle separately.
void TsSkinManager::InstallHook()
{
    if ((ComponentState() & csDesigning) || !IsDefault() || GlobalHookInstalled)
        return;
    GlobalHookInstalled = true;
    CbtHookHandle = SetWindowsHookExW(WH_CBT, DialogCbtHookProc, nullptr, GetCurrentThreadId());
}

void TsSkinManager::UnInstallHook()
{
    if ((ComponentState() & csDesigning) || !IsDefault() || !GlobalHookInstalled)
        return;
    if (CbtHookHandle)
        UnhookWindowsHookEx(CbtHookHandle);
    // The list owns its objects. They are deleted after unhooking, when the hook procedure can no
    // longer be called for new windows.
    for (TObject* o : HookedDialogList)
        delete o;
    HookedDialogList.clear();
    GlobalHookInstalled = false;
    CbtHookHandle = nullptr;
}

void TsSkinManager::CheckVersion()
{
    const double v = SkinData->Version;
    // Versions from 7 to 7.99 pass silently. Version 8 brings the message about newer skins in
    // every case, while 6.5 is reported only at design time or with /actest.
    if (v >= 7 && v <= 7.99)
        return;
    if (v > 7.99) {
        ShowSkinMessage(L"This version of the skin have not complete support by used skin engine release.\r\n"
                        L"Components must be updated up to latest version for using this skin.");
    } else if ((ComponentState() & csDesigning) || HasParam(L"/actest")) {
        ShowSkinMessage(
            L"You are using an old version of the \"" + FSkinName +
            L"\" skin. Please, update a skins to latest or contact the skin engine support for "
            L"upgrading of existing skin.\r\n\r\nThis notification occurs in design-time only for "
            L"your information and will not occur in real-time.");
    }
}

// Sets the shadow margins and the two shadow pictures, from the skin's ExBorder image when it has
// one and otherwise from the built-in pair. With extended borders off the margins become zero and
// the pictures stay as they were.
void TsSkinManager::CheckShadows()
{
    if (!FActive || !ExtendedBorders()) {
        FormShadowSize = TRect(0, 0, 0, 0);
        return;
    }
    ShdaTemplate.reset();
    ShdiTemplate.reset();
    const int ex = ConstData.ExBorder;
    if (IsValidImgIndex(ex)) {
        const TsMaskData& m = ma[size_t(ex)];
        const int offs = SkinData->ExContentOffs;
        // A draw mode other than 0 uses the content offset itself as the margin on all sides. In
        // mode 0 the offset is taken off each border width, so a WL of 20 with an offset of 8
        // leaves 12.
        if (SkinData->ExDrawMode != 0)
            FormShadowSize = TRect(offs, offs, offs, offs);
        else
            FormShadowSize = TRect(m.WL - offs, m.WT - offs, m.WR - offs, m.WB - offs);
        if (m.Bmp) {
            const int w = MaskFrameWidth(m), h = MaskFrameHeight(m);
            // Frames stand side by side from m.R.left: with left 100 and a width of 40, frame 1 is
            // copied from x 140. Frame 0 is the inactive look and frame 1 the active one; an image
            // with a single frame serves for both.
            auto frame = [&](int Index) {
                auto b = std::make_unique<TBitmap>(w, h, pf32bit);
                BitBlt(b->Canvas()->Handle(), 0, 0, w, h, m.Bmp->Canvas()->Handle(), m.R.left + Index * w,
                       m.R.top, SRCCOPY);
                return b;
            };
            ShdiTemplate = frame(0);
            ShdaTemplate = frame(m.ImageCount > 1 ? 1 : 0);
        }
    } else if (DefaultShadowActive && DefaultShadowInactive) {
        // Under desktop composition each margin grows by one pixel, from 11, 10, 11, 12 to 12, 11,
        // 12, 13.
        int grow = DwmCompositionActive() ? 1 : 0;
        FormShadowSize = TRect(11 + grow, 10 + grow, 11 + grow, 12 + grow);
        ShdaTemplate = std::make_unique<TBitmap>();
        // Copied rather than shared, because the clean-up of white transparent pixels below works
        // on the template and the built-in picture must stay intact for later calls.
        ShdaTemplate->Assign(DefaultShadowActive.get());
        ShdiTemplate = std::make_unique<TBitmap>();
        ShdiTemplate->Assign(DefaultShadowInactive.get());
    }
    if (ShdaTemplate)
        ClearWhiteTransparentPixels(ShdaTemplate.get());
    if (ShdiTemplate)
        ClearWhiteTransparentPixels(ShdiTemplate.get());
}

// Writes the stored bytes unchanged as "<name> extracted.asz", replacing a file of that name. An
// index out of range is ignored, and a skin without data gives an empty file.
void TsSkinManager::ExtractByIndex(int Index, const String& DestDir)
{
    if (Index < 0 || Index >= FBuiltInSkins->Count())
        return;
    String dir = EnsureTrailingBackslash(DestDir);
    if (!DirectoryExists(dir) && !ForceDirectories(dir)) {
        ShowSkinMessage(L"Directory " + dir + L" creation error.");
        return;
    }
    TsStoredSkin* s = FBuiltInSkins->Items(Index);
    TFileStream f(dir + s->Name + L" extracted.asz", fmCreate);
    // Earlier reads may have left the position anywhere, and the copy has to start at the first
    // byte.
    s->PackedData->SetPosition(0);
    if (s->PackedData->GetSize() > 0)
        f.CopyFrom(*s->PackedData, s->PackedData->GetSize());
}

void TsSkinManager::ExtractInternalSkin(const String& NameOfSkin, const String& DestDir)
{
    bool found = false;
    // The search does not stop at the first match: stored skins with equal names are all written
    // to the same file, and the last one remains. DestDir must already exist here, although
    // ExtractByIndex could create it.
    for (int i = 0; i < FBuiltInSkins->Count(); ++i)
        if (FBuiltInSkins->Items(i)->Name == NameOfSkin) {
            found = true;
            if (DirectoryExists(DestDir))
                ExtractByIndex(i, DestDir);
            else
                ShowSkinMessage(L"Directory does not exists.");
        }
    if (!found)
        ShowSkinMessage(L"Skin does not exists.");
}
