// acntUtils: the skin engine's small routines over strings, rectangles, the system and properties.

#include "skin/engine/acntUtils.h"

#include <shellapi.h>

#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/TypInfo.h"

namespace {

using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);

// Finds IsWow64Process at run time, so a system without it leaves the pointer null instead of
// stopping the program from loading.
struct TKernelLink {
    HMODULE Module = nullptr;
    bool Loaded = false;
    TIsWow64Process IsWow64 = nullptr;
    TKernelLink()
    {
        // GetModuleHandleW adds no reference to the module, while LoadLibraryW does. Loaded
        // records which call succeeded, so that the destructor releases only a reference taken
        // here.
        Module = GetModuleHandleW(L"kernel32.dll");
        if (!Module) {
            Module = LoadLibraryW(L"kernel32.dll");
            Loaded = Module != nullptr;
        }
        if (Module)
            IsWow64 = reinterpret_cast<TIsWow64Process>(
                reinterpret_cast<void*>(GetProcAddress(Module, "IsWow64Process")));
    }
    ~TKernelLink()
    {
        if (Loaded)
            FreeLibrary(Module);
    }
};

TKernelLink& Kernel()
{
    // Built on first use, because AutoInit already needs it during static initialisation.
    static TKernelLink link;
    return link;
}

// The single instance sets the flag before main runs. Composition is queried only when the process
// turns out to run under WOW64.
struct TAutoInit {
    TAutoInit() { Wow64WithoutComposition = RunningUnderWow64() && !DwmCompositionActive(); }
} AutoInit;

// Skips delimiters, counts the word that begins there, then skips the word. For N = 2 in ",,ab,cd"
// with a comma as delimiter, the second word begins at index 5 and the result is 6. N = 0 ends the
// loop at once and gives 0, as does an N beyond the last word.
template <class S>
int WordStart(int N, const S& Text, const TacCharSet& Delims, bool (*In)(unsigned, const TacCharSet&))
{
    size_t i = 0, len = Text.size();
    int count = 0;
    while (i < len && count != N) {
        while (i < len && In(unsigned(Text[i]), Delims))
            ++i;
        if (i < len) {
            ++count;
            if (count == N)
                return int(i) + 1;
        }
        while (i < len && !In(unsigned(Text[i]), Delims))
            ++i;
    }
    return 0;
}

template <class S>
int WordCount(const S& Text, const TacCharSet& Delims, bool (*In)(unsigned, const TacCharSet&))
{
    size_t i = 0, len = Text.size();
    int count = 0;
    while (i < len) {
        while (i < len && In(unsigned(Text[i]), Delims))
            ++i;
        // A word counts where it begins, so leading, doubled and trailing delimiters add nothing:
        // ",,ab,cd," has two words.
        if (i < len)
            ++count;
        while (i < len && !In(unsigned(Text[i]), Delims))
            ++i;
    }
    return count;
}

bool WideIn(unsigned C, const TacCharSet& Delims)
{
    return WideCharInSet(wchar_t(C), Delims);
}

bool AnsiIn(unsigned C, const TacCharSet& Delims)
{
    // Where char is signed, a character above 0x7F arrives sign-extended, 0xE9 as 0xFFFFFFE9; the
    // cast brings back the byte.
    return Delims.Contains(uint8_t(C));
}

} // namespace

// Replaces the former contents of Sections, freeing the lists attached to them. Lines are taken as
// they stand, without trimming, so a header must begin with "[" and end with "]" exactly. Lines
// before the first header are dropped.
void ParseIniSections(TStringList& Lines, TStringList& Sections)
{
    FreeIniSections(Sections);
    TStringList* current = nullptr;
    for (int i = 0; i < Lines.Count(); ++i) {
        String line = Lines[i];
        if (line.empty() || line[0] == L';')
            continue;
        if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
            current = new TStringList();
            Sections.AddObject(line.substr(1, line.size() - 2), current);
        } else if (current) {
            current->Add(line);
        }
    }
}

void FreeIniSections(TStringList& Sections)
{
    // The attached lists are deleted while the entries still lead to them; only then are the
    // entries cleared.
    for (int i = 0; i < Sections.Count(); ++i)
        delete Sections.Objects(i);
    Sections.Clear();
}

String ReadIniString(const TStringList& Sections, const String& Section, const String& Name,
                     const String& Default)
{
    int s = Sections.IndexOf(Section);
    if (s < 0)
        return Default;
    auto* lines = dynamic_cast<TStringList*>(Sections.Objects(s));
    if (!lines)
        return Default;
    int n = lines->IndexOfName(Name);
    if (n < 0)
        return Default;
    String line = lines->Get(n);
    // Skips the name and the equals sign: "Width=12" with the name "Width" gives the text from
    // index 6, "12". An entry with nothing after the sign gives an empty string, not Default.
    return line.size() > Name.size() + 1 ? line.substr(Name.size() + 1) : String();
}

int ReadIniInteger(const TStringList& Sections, const String& Section, const String& Name, int Default)
{
    String s = ReadIniString(Sections, Section, Name, String());
    // Rewrites C-style hexadecimal in the Pascal form, "0x1F" as "$1F". A missing entry arrives
    // here as an empty string, and whatever TryStrToInt rejects gives Default.
    if (s.size() >= 3 && s[0] == L'0' && (s[1] == L'X' || s[1] == L'x'))
        s = L"$" + s.substr(2);
    int value;
    return TryStrToInt(s, value) ? value : Default;
}

bool WideCharInSet(wchar_t C, const TacCharSet& Delims)
{
    // The range test comes first because the set holds only 256 entries: 0x2C2C is refused
    // outright, while 0x42C is looked up as 0x2C.
    return unsigned(C) <= 0x44F && Delims.Contains(uint8_t(C & 0xFF));
}

int WordStartPos(int N, const String& S, const TacCharSet& Delims)
{
    return WordStart(N, S, Delims, WideIn);
}

int WordStartPosAnsi(int N, const AnsiString& S, const TacCharSet& Delims)
{
    return WordStart(N, S, Delims, AnsiIn);
}

AnsiString ExtractWordAnsi(int N, const AnsiString& S, const TacCharSet& Delims)
{
    int start = WordStartPosAnsi(N, S, Delims);
    if (start == 0)
        return AnsiString();
    // Turns the 1-based start into an index and runs to the next delimiter or the end. Word 2 of
    // "ab,cd" starts at 4, so indexes 3 and 4 are copied.
    size_t end = size_t(start - 1);
    while (end < S.size() && !Delims.Contains(uint8_t(S[end])))
        ++end;
    return S.substr(size_t(start - 1), end - size_t(start - 1));
}

String ExtractWord(int N, const String& S, const TacCharSet& Delims)
{
    int start = WordStartPos(N, S, Delims);
    if (start == 0)
        return String();
    size_t end = size_t(start - 1);
    while (end < S.size() && !WideCharInSet(S[end], Delims))
        ++end;
    return S.substr(size_t(start - 1), end - size_t(start - 1));
}

int CountWords(const String& S, const TacCharSet& Delims)
{
    return WordCount(S, Delims, WideIn);
}

int CountWordsAnsi(const AnsiString& S, const TacCharSet& Delims)
{
    return WordCount(S, Delims, AnsiIn);
}

String RemoveChar(const String& S, wchar_t C)
{
    String r;
    r.reserve(S.size());
    for (wchar_t ch : S)
        if (ch != C)
            r += ch;
    return r;
}

String ReplaceAll(const String& S, const String& Old, const String& New)
{
    // An empty Old would match at every position without moving the search on, and the loop would
    // never end.
    if (Old.empty())
        return S;
    String r;
    size_t from = 0;
    // The search resumes after the match in S, so inserted text is not searched again: replacing
    // "a" by "aa" in "aba" gives "aabaa".
    for (size_t at; (at = S.find(Old, from)) != String::npos; from = at + Old.size())
        r.append(S, from, at - from).append(New);
    return r.append(S, from, String::npos);
}

// An empty path stays empty. A final slash is exchanged for a backslash, while earlier ones
// remain. A single character is taken as a drive letter, so "C" becomes "C:\".
String EnsureTrailingBackslash(const String& Path)
{
    if (Path.empty() || Path.back() == L'\\')
        return Path;
    if (Path.back() == L'/')
        return Path.substr(0, Path.size() - 1) + L"\\";
    return Path + (Path.size() == 1 ? L":\\" : L"\\");
}

String AppFolder()
{
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
    String path(buf, n);
    size_t slash = path.find_last_of(L'\\');
    // Keeps the backslash, so a file name can be appended directly. A failed call leaves the path
    // empty, and the result is empty too.
    return slash == String::npos ? String() : path.substr(0, slash + 1);
}

std::unique_ptr<TIcon> GetFileIcon(const String& FileName, UINT Flags)
{
    // With SHGFI_USEFILEATTRIBUTES in Flags the shell would supply an icon even for a file that
    // does not exist, so existence is tested first.
    if (GetFileAttributesW(FileName.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(FileName.c_str(), 0, &info, sizeof(info), Flags | SHGFI_ICON) || !info.hIcon)
        return nullptr;
    auto icon = std::make_unique<TIcon>();
    icon->SetHandle(info.hIcon);
    return icon;
}

bool RectsIntersect(const RECT& A, const RECT& B)
{
    // Edges are exclusive: rectangles spanning 0..10 and 10..20 only touch and do not intersect.
    if (A.top >= B.bottom || A.left >= B.right || B.left >= A.right || B.top >= A.bottom)
        return false;
    // An empty B lying inside A passes the edge tests above, so its size is checked separately.
    return B.right > B.left && B.bottom > B.top;
}

void FillMessageRecord(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT Result, TMessage& Message)
{
    Message.Msg = Msg;
    Message.WParam = WParam;
    Message.LParam = LParam;
    Message.Result = Result;
}

void MakeCacheInfo(TBitmap* Bmp, int X, int Y, TCacheInfo& Info)
{
    Info.Bmp = Bmp;
    Info.X = X;
    Info.Y = Y;
    // Red and blue are equal in this key colour, so it has the same value in pixel order and in
    // colour order.
    Info.FillColor = 0xFF00FF;
    Info.Ready = true;
}

// A control without a window of its own skips the handle test; the state flags and the need for a
// parent apply to both kinds.
bool ControlIsReady(TControl* Control)
{
    if (!Control)
        return false;
    if (auto* win = dynamic_cast<TWinControl*>(Control); win && !win->HandleAllocated())
        return false;
    if (Control->ControlState & (csCreating | csReadingState))
        return false;
    if (Control->ComponentState() & (csLoading | csDestroying))
        return false;
    return Control->Parent() != nullptr;
}

TFrame* OwnerFrameOf(TComponent* Component)
{
    // The search begins at the owner, so a frame passed in yields the frame that owns it, or
    // nullptr, not itself.
    for (TComponent* c = Component ? Component->Owner() : nullptr; c; c = c->Owner())
        if (auto* f = dynamic_cast<TFrame*>(c))
            return f;
    return nullptr;
}

HWND TopLevelAncestor(HWND Wnd)
{
    // For a top-level popup GetParent returns the owner window, so the walk also passes from a
    // popup to its owner.
    for (HWND p; Wnd && (p = GetParent(Wnd)) != nullptr;)
        Wnd = p;
    return Wnd;
}

namespace {
bool ReadNonClientMetrics(NONCLIENTMETRICSW& M)
{
    OSVERSIONINFOW v{};
    // GetVersionExW requires the size to be set beforehand.
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&v);
#pragma GCC diagnostic pop
    // Before Windows 6.0 the record ends before the padded border width.
    M = NONCLIENTMETRICSW{};
    // Windows rejects a size it does not know, so the record has to match the running system.
    M.cbSize = v.dwMajorVersion < 6 ? 500 : 504;
    return SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, M.cbSize, &M, 0) != 0;
}
} // namespace

int CaptionFontHeight()
{
    NONCLIENTMETRICSW m;
    // lfHeight may be negative, which in a LOGFONT means character height rather than cell height.
    // 0 stands for a failed query.
    return ReadNonClientMetrics(m) ? m.lfCaptionFont.lfHeight : 0;
}

HFONT CreateCaptionFont()
{
    NONCLIENTMETRICSW m;
    // The caller owns the font and must release it with DeleteObject; the result may be null.
    return ReadNonClientMetrics(m) ? CreateFontIndirectW(&m.lfCaptionFont) : nullptr;
}

bool WindowAnimationEnabled()
{
    ANIMATIONINFO a{sizeof(a), 0};
    return SystemParametersInfoW(SPI_GETANIMATION, sizeof(a), &a, 0) && a.iMinAnimate != 0;
}

void SetWindowAnimation(bool On)
{
    ANIMATIONINFO a{sizeof(a), On ? -1 : 0};
    // This setting belongs to the whole desktop, not just this process. The final 0 means it is
    // neither saved to the user's profile nor announced to other windows.
    SystemParametersInfoW(SPI_SETANIMATION, sizeof(a), &a, 0);
}

bool IsWinXPOrLater()
{
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&v);
#pragma GCC diagnostic pop
    // Windows 2000 is 5.0 and XP is 5.1, so major version 5 also needs a minor version above 0.
    return v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion > 0);
}

void ShowErrorMessage(const String& Text)
{
    // With the application's window as owner, that window is disabled while the box is open;
    // without an Application the box has no owner.
    HWND owner = Application ? Application->Handle() : nullptr;
    MessageBoxW(owner, Text.c_str(), Application ? Application->Title().c_str() : L"Error",
                MB_OK | MB_ICONERROR);
}

void WaitWithMessages(DWORD Ms)
{
    ULONGLONG start = GetTickCount64();
    // Messages are processed at least once, even when Ms is 0. Their handlers run inside this
    // call, so a caller must expect its own state to have changed on return. A slow handler can
    // stretch the wait beyond Ms.
    do {
        if (Application)
            Application->ProcessMessages();
        else
            Sleep(1);
    } while (GetTickCount64() - start < Ms);
}

bool RunningUnderWow64()
{
    BOOL wow = FALSE;
    auto fn = Kernel().IsWow64;
    // A missing function or a failed call counts as not running under WOW64.
    return fn && fn(GetCurrentProcess(), &wow) && wow;
}

bool DwmCompositionActive()
{
    using TDwmIsCompositionEnabled = HRESULT(WINAPI*)(BOOL*);
    // Looked up once and kept, including a failed lookup. The library is not released here, so the
    // pointer stays valid. The state itself is asked anew on each call, since composition can be
    // switched while the program runs.
    static TDwmIsCompositionEnabled fn = [] {
        HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        return dwm ? reinterpret_cast<TDwmIsCompositionEnabled>(
                         reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")))
                   : nullptr;
    }();
    BOOL on = FALSE;
    return fn && SUCCEEDED(fn(&on)) && on;
}

bool PropertyExists(TObject* Obj, const String& Name)
{
    return Obj && GetPropInfo(Obj, Name) != nullptr;
}

TObject* ReadObjectProperty(TObject* Obj, const String& Name)
{
    const TPropInfo* p = Obj ? GetPropInfo(Obj, Name) : nullptr;
    // The kind is checked first, so a property that holds no object gives nullptr.
    return p && p->Kind == tkClass && p->GetObj ? p->GetObj(Obj) : nullptr;
}

int64_t ReadOrdProperty(TObject* Obj, const String& Name)
{
    const TPropInfo* p = Obj ? GetPropInfo(Obj, Name) : nullptr;
    // A property may itself hold -1; PropertyExists tells that apart from a missing one.
    return p && p->GetOrd ? p->GetOrd(Obj) : -1;
}

void WriteOrdProperty(TObject* Obj, const String& Name, int64_t Value)
{
    const TPropInfo* p = Obj ? GetPropInfo(Obj, Name) : nullptr;
    // A missing property, or one without a setter, is passed over silently.
    if (p && p->SetOrd)
        p->SetOrd(Obj, Value);
}

bool SetPropertyContains(TObject* Obj, const String& Name, const String& Element)
{
    const TPropInfo* p = Obj ? GetPropInfo(Obj, Name) : nullptr;
    if (!p || p->Kind != tkSet || !p->GetOrd)
        return false;
    int64_t bits = p->GetOrd(Obj);
    // Bit i stands for the element named at index i: with bits = 5 the elements 0 and 2 are in the
    // set. Elements from index 32 on are not looked at.
    for (size_t i = 0; i < p->ElementNames.size() && i < 32; ++i)
        if (p->ElementNames[i] == Element)
            return (bits >> i) & 1;
    return false;
}

void ChangeSetProperty(TObject* Obj, const String& Name, const String& Element, bool Include)
{
    const TPropInfo* p = Obj ? GetPropInfo(Obj, Name) : nullptr;
    if (!p || p->Kind != tkSet)
        return;
    String text = GetSetProp(Obj, Name);
    if (Include) {
        if (text.find(Element) == String::npos)
            SetSetProp(Obj, Name, text.empty() ? Element : text + L"," + Element);
        return;
    }
    // The patterns with a comma come first so that one separator goes with the name: removing B
    // from "A,B,C" leaves "A,C", and removing A leaves "B,C". The bare name serves for a sole
    // element.
    for (const String& pattern : {L"," + Element, Element + L",", Element}) {
        size_t at = text.find(pattern);
        if (at != String::npos) {
            SetSetProp(Obj, Name, text.erase(at, pattern.size()));
            return;
        }
    }
}
