#pragma once
// Start-up: waiting for the shell, one instance per service number, the "-srvstart" check, and the splash
// window that closes after 5 seconds and then starts the main window's timers.

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/StdCtrls.h"
#include "service_link/FirewallWindows.h"

extern const wchar_t* const InstanceMutexBaseName; // "{0300C696-93C5-411E-BE46-0F890988507D}"
extern const wchar_t* const ApplicationTitle;      // "ZorvaneFirewallUI"
extern const wchar_t* const ServiceStartArg;       // "-srvstart"
constexpr DWORD MutexAllAccess = 0x1F0001;

// The single-instance mutex name: the base name, followed by "_" and the decimal number of SecondArg when
// one is given (0 when it is not a decimal number), so "7" and "007" share one instance.
String InstanceMutexName(const String& SecondArg);
// True when an instance holding that mutex runs already; otherwise creates the mutex and keeps it for the
// life of the process. A mutex that appears between the look and the create counts as running.
bool IsAlreadyRunning(const String& MutexName);
// Drops the kept mutex (tests).
void ReleaseInstanceMutex();
// Whether the shell's desktop window exists; WaitForShell looks once a second until it does.
bool ShellWindowExists();
void WaitForShell(const std::function<void()>& Pause = [] { Sleep(1000); });

// The splash: a borderless per-pixel translucent window over the picture "startwnd_transp" with three texts.
class TFrmStart : public TForm {
public:
    explicit TFrmStart(TComponent* AOwner);
    ~TFrmStart() override;

    // Where the splash takes its pictures from; tests hand in pictures of their own.
    using TPngLoader = std::function<void(TPngImage& Png, const String& ResName)>;
    static TPngLoader PngLoader;
    // Whether PngLoader has the picture, asked where a picture is only decoded when it is first needed.
    static std::function<bool(const String& ResName)> PngFound;

    void FormCreate(TObject* Sender);
    void Init1();
    void FormActivate(TObject* Sender);
    void ClearBitmap();
    void UpdateWindow(uint8_t bb);
    void Timer1Timer(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    TImage* ImgFon = nullptr;
    TTimer* Timer1 = nullptr;
    TLabel* LbText1 = nullptr;
    TLabel* lbText2 = nullptr;
    TLabel* lbText3 = nullptr;
    TPoint TopLeft;
    TPoint BmpTopLeft;
    SIZE BmpSize{0, 0};
    std::unique_ptr<TBitmap> FWorkBMP;    // what the window shows, premultiplied
    std::unique_ptr<TPngImage> FWorkBMP2; // the clean picture as decoded, straight; its alpha is the mask

    // The windows the splash hands over to when it closes.
    TMainFrmLink* MainFrm = nullptr;
    TFrmSettingsLink* FrmSettings = nullptr;

private:
    void DrawSplashTexts();
};
