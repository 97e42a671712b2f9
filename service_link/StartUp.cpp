#include "service_link/StartUp.h"

#include "service_link/DecimalText.h"
#include "service_link/LayeredBitmap.h"
#include "service_link/uLang.h"
#include "util/SystemBinding.h"

const wchar_t* const InstanceMutexBaseName = L"{0300C696-93C5-411E-BE46-0F890988507D}";
const wchar_t* const ApplicationTitle = L"ZorvaneFirewallUI";
const wchar_t* const ServiceStartArg = L"-srvstart";

namespace {

constexpr int SplashWidth = 527;
constexpr int SplashHeight = 434;
constexpr unsigned SplashMs = 5000;

struct THandleCloser {
    void operator()(HANDLE H) const { CloseHandle(H); }
};
// Held until the process ends, so a later start with the same number finds it.
std::unique_ptr<void, THandleCloser> InstanceMutex;

} // namespace

String InstanceMutexName(const String& SecondArg)
{
    if (SecondArg.empty())
        return InstanceMutexBaseName;
    int64_t number = 0;
    if (!TryDecimalToInt64(SecondArg, INT32_MIN, INT32_MAX, number))
        number = 0;
    return String(InstanceMutexBaseName) + L"_" + IntToStr(number);
}

bool IsAlreadyRunning(const String& MutexName)
{
    if (HANDLE opened = OpenMutexW(MutexAllAccess, FALSE, MutexName.c_str())) {
        InstanceMutex.reset(opened);
        return true;
    }
    HANDLE created = bound::CreateMutexW(nullptr, false, MutexName.c_str());
    DWORD error = GetLastError();
    if (created)
        InstanceMutex.reset(created);
    // Two starts at the same moment both miss the open; the one whose create finds the mutex is second.
    // A mutex made by another user's instance cannot be opened with full access either.
    return error == ERROR_ALREADY_EXISTS || (!created && error == ERROR_ACCESS_DENIED);
}

void ReleaseInstanceMutex()
{
    InstanceMutex.reset();
}

bool ShellWindowExists()
{
    return FindWindowW(L"Progman", nullptr) != nullptr;
}

void WaitForShell(const std::function<void()>& Pause)
{
    while (!ShellWindowExists())
        Pause();
}

// --- splash -----------------------------------------------------------------------------------------

TFrmStart::TPngLoader TFrmStart::PngLoader = [](TPngImage& Png, const String& ResName) {
    LoadPngResource(Png, ResName);
};
std::function<bool(const String& ResName)> TFrmStart::PngFound = HasPngResource;

namespace {

// The picture under the splash: a layered window shows only the bitmap pushed to it, never what its client
// area paints, so this window-sized picture is decoded only if the image is ever painted after all.
class TSplashBackground : public TImage {
public:
    using TImage::TImage;
    void ShowWhenPainted(const String& Name)
    {
        // The pictures are the program's own: a missing one is a fault found at once, not at some painting.
        if (!TFrmStart::PngFound(Name))
            throw EResNotFound(L"Resource " + Name + L" not found");
        Picture()->SetGraphic(static_cast<TGraphic*>(nullptr));
        FPending = Name;
    }
    bool Pending() const { return !FPending.empty(); }
    void LetGo()
    {
        FPending.clear();
        Picture()->SetGraphic(static_cast<TGraphic*>(nullptr));
    }

protected:
    void Paint() override
    {
        if (!FPending.empty() && !Picture()->Graphic()) {
            TPngImage png;
            TFrmStart::PngLoader(png, std::exchange(FPending, String()));
            TNotifyEvent onChange = std::move(Picture()->OnChange);
            Picture()->OnChange = nullptr; // announced, the change would invalidate the image from its painting
            Picture()->Assign(&png);
            Picture()->OnChange = std::move(onChange);
        }
        TImage::Paint();
    }

private:
    String FPending;
};

} // namespace

TFrmStart::TFrmStart(TComponent* AOwner) : TForm(AOwner)
{
    SetBorderStyle(bsNone);
    SetPosition(poScreenCenter);
    SetClientSize(SplashWidth, SplashHeight);
    SetCursor(crHourGlass);

    ImgFon = new TSplashBackground(this);
    ImgFon->SetParent(this);
    ImgFon->SetAlign(alClient);

    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(SplashMs);
    Timer1->SetOnTimer([this](TObject* Sender) { Timer1Timer(Sender); });

    // The labels only carry bounds, fonts and captions: the texts are drawn into the layered bitmap.
    auto label = [this](int L, int T, int W, int H, const wchar_t* Font, int Px, bool Bold, TColor Color) {
        auto* lb = new TLabel(this);
        lb->SetAutoSize(false);
        lb->SetVisible(false);
        lb->SetParent(this);
        lb->SetBounds(L, T, W, H);
        lb->Font()->SetName(Font);
        lb->Font()->SetHeight(-Px);
        lb->Font()->SetColor(Color);
        if (Bold)
            lb->Font()->SetStyle(lb->Font()->Style() | fsBold);
        return lb;
    };
    LbText1 = label(40, 222, 285, 57, L"Arial", 15, true, clWhite);
    lbText2 = label(40, 296, 465, 84, L"Tahoma", 11, false, TColor(RGB(171, 172, 173)));
    lbText3 = label(40, 388, 457, 18, L"Tahoma", 11, false, clWhite);
    lbText3->SetCaption(L"Copyright \x00A9 Zorvane. All rights reserved.");

    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
    OnShow = [this](TObject* Sender) { FormActivate(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

TFrmStart::~TFrmStart() = default;

void TFrmStart::FormCreate(TObject*)
{
    static_cast<TSplashBackground*>(ImgFon)->ShowWhenPainted(L"startwnd");
    FWorkBMP = std::make_unique<TBitmap>();
    FWorkBMP2 = std::make_unique<TPngImage>();
    Init1();
    Timer1->SetEnabled(true);
    Show();
}

void TFrmStart::Init1()
{
    HWND wnd = Handle();
    SetWindowLongW(wnd, GWL_EXSTYLE, GetWindowLongW(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    PngLoader(*FWorkBMP2, L"startwnd_transp");
    BmpSize = {FWorkBMP2->Width(), FWorkBMP2->Height()};
    // The colours stay straight here: UpdateWindow premultiplies once, after the texts are drawn, so the
    // picture's half-transparent edges are not darkened twice. The decoded picture itself is the clean copy
    // each activation draws the texts over again, and its alpha is the mask: the texts are drawn on the
    // shown picture only.
    layered::Clear(*FWorkBMP, BmpSize.cx, BmpSize.cy);
    ClearBitmap();
}

void TFrmStart::FormActivate(TObject*)
{
    if (!FWorkBMP)
        return;
    ClearBitmap();
    DrawSplashTexts();
    UpdateWindow(255);
}

void TFrmStart::ClearBitmap()
{
    layered::CopyBlock(*FWorkBMP2, 0, 0, FWorkBMP2->Width(), FWorkBMP2->Height(), *FWorkBMP, 0, 0);
}

void TFrmStart::DrawSplashTexts()
{
    HDC dc = FWorkBMP->Canvas()->Handle();
    int oldMode = SetBkMode(dc, TRANSPARENT);
    struct {
        TLabel* Label;
        String Text;
    } texts[] = {{LbText1, LangStr(LangSplashText1)},
                 {lbText2, LangStr(LangSplashText2)},
                 {lbText3, lbText3->Caption()}};
    for (auto& t : texts) {
        TRect r = t.Label->BoundsRect();
        HGDIOBJ oldFont = SelectObject(dc, t.Label->Font()->Handle());
        SetTextColor(dc, ColorToColorRef(t.Label->Font()->Color()));
        DrawTextW(dc, t.Text.c_str(), int(t.Text.size()), &r, DT_LEFT | DT_TOP | DT_NOPREFIX);
        SelectObject(dc, oldFont);
    }
    SetBkMode(dc, oldMode);
    GdiFlush();
}

void TFrmStart::UpdateWindow(uint8_t bb)
{
    if (!FWorkBMP)
        return;
    layered::PremultiplyWithAlphaOf(*FWorkBMP, *FWorkBMP2);
    RECT wr;
    GetWindowRect(Handle(), &wr);
    TopLeft.x = wr.left;
    TopLeft.y = wr.top;
    layered::Push(Handle(), *FWorkBMP, &TopLeft, bb);
}

void TFrmStart::Timer1Timer(TObject*)
{
    Timer1->SetEnabled(false);
    if (MainFrm)
        MainFrm->BringToFront();
    Close();
}

void TFrmStart::FormClose(TObject*, TCloseAction& Action)
{
    Action = caHide;
    // The splash is never shown again: its window-sized pictures go now, not at the end of the program.
    FWorkBMP.reset();
    FWorkBMP2.reset();
    static_cast<TSplashBackground*>(ImgFon)->LetGo();
    // Nor does the system's copy of the last push stay: the hidden splash keeps one clear pixel.
    if (HandleAllocated())
        layered::LetPictureGo(Handle());
    if (!MainFrm)
        return;
    MainFrm->HandleNeeded();
    if (FrmSettings)
        FrmSettings->CBLangChange(nullptr);
    MainFrm->Timer1().SetEnabled(true);
    MainFrm->Pravilo().SetEnabled(true);
    MainFrm->TimerUpdate().SetEnabled(true);
}
