#pragma once
// acntUtils: small routines the skin engine and the window skinning use everywhere: the INI reader of
// skin options, word splitting, string, number and rectangle helpers, system metrics, property access
// by name, paths and icons, and the WOW64 check made at start-up.

#include <windows.h>

#include <bitset>
#include <cstdint>
#include <memory>

#include "framework/Controls.h"
#include "framework/Graphics.h"
#include "framework/StringList.h"
#include "skin/engine/sConst.h"

class TFrame;

// A set of 8-bit characters, the delimiters of the word routines.
class TacCharSet {
public:
    TacCharSet() = default;
    TacCharSet(std::initializer_list<char> Chars)
    {
        for (char c : Chars)
            FBits.set(uint8_t(c));
    }
    bool Contains(uint8_t C) const { return FBits.test(C); }

private:
    std::bitset<256> FBits;
};

// INI reading of a skin's options text. Each entry of Sections is a section name with an attached
// TStringList of its Name=Value lines; the caller owns and frees the attached lists (FreeIniSections).
void ParseIniSections(TStringList& Lines, TStringList& Sections);
void FreeIniSections(TStringList& Sections);
String ReadIniString(const TStringList& Sections, const String& Section, const String& Name,
                     const String& Default);
int ReadIniInteger(const TStringList& Sections, const String& Section, const String& Name, int Default);

// Words: maximal runs of characters outside Delims; positions are 1-based, 0 when there is no such word.
int WordStartPos(int N, const String& S, const TacCharSet& Delims);
int WordStartPosAnsi(int N, const AnsiString& S, const TacCharSet& Delims);
AnsiString ExtractWordAnsi(int N, const AnsiString& S, const TacCharSet& Delims);
String ExtractWord(int N, const String& S, const TacCharSet& Delims);
int CountWords(const String& S, const TacCharSet& Delims);
int CountWordsAnsi(const AnsiString& S, const TacCharSet& Delims);
// Codes above 0x44F are never delimiters; below, the low byte is tested.
bool WideCharInSet(wchar_t C, const TacCharSet& Delims);

// Strings and paths.
String RemoveChar(const String& S, wchar_t C);
String ReplaceAll(const String& S, const String& Old, const String& New);
inline String ChooseString(bool Flag, const String& A, const String& B)
{
    return Flag ? A : B;
}
inline int ChooseInteger(bool Flag, int A, int B)
{
    return Flag ? A : B;
}
String EnsureTrailingBackslash(const String& Path);
String AppFolder();
// The shell's icon of the file (Flags are SHGFI_* flags, SHGFI_ICON is added); nullptr when the file does
// not exist or the shell has no icon.
std::unique_ptr<TIcon> GetFileIcon(const String& FileName, UINT Flags);

// Numbers, rectangles and messages.
inline int ClampToByte(int V)
{
    return V < 0 ? 0 : V > 255 ? 255 : V;
}
inline int LargerOf(int A, int B)
{
    return A > B ? A : B;
}
inline int SmallerOf(int A, int B)
{
    return A < B ? A : B;
}
inline bool IsBetween(int V, int B1, int B2)
{
    return B1 <= B2 ? V >= B1 && V <= B2 : V >= B2 && V <= B1;
}
inline void SwapIntegers(int& A, int& B)
{
    int t = A;
    A = B;
    B = t;
}
inline int GetRectWidth(const RECT& R, bool NonNegative = false)
{
    int w = R.right - R.left;
    return NonNegative && w < 0 ? 0 : w;
}
inline int GetRectHeight(const RECT& R, bool NonNegative = false)
{
    int h = R.bottom - R.top;
    return NonNegative && h < 0 ? 0 : h;
}
bool RectsIntersect(const RECT& A, const RECT& B);
void FillMessageRecord(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT Result, TMessage& Message);
void MakeCacheInfo(TBitmap* Bmp, int X, int Y, TCacheInfo& Info);
bool ControlIsReady(TControl* Control);
TFrame* OwnerFrameOf(TComponent* Component);
HWND TopLevelAncestor(HWND Wnd);

// System.
int CaptionFontHeight();
HFONT CreateCaptionFont();
bool WindowAnimationEnabled();
void SetWindowAnimation(bool On);
bool IsWinXPOrLater();
void ShowErrorMessage(const String& Text);
void WaitWithMessages(DWORD Ms);
bool RunningUnderWow64();
// Whether the desktop window manager composes the desktop (false where there is none).
bool DwmCompositionActive();

// Published properties by name; each gives its default when the object has no such property.
bool PropertyExists(TObject* Obj, const String& Name);
TObject* ReadObjectProperty(TObject* Obj, const String& Name);
int64_t ReadOrdProperty(TObject* Obj, const String& Name);
void WriteOrdProperty(TObject* Obj, const String& Name, int64_t Value);
bool SetPropertyContains(TObject* Obj, const String& Name, const String& Element);
void ChangeSetProperty(TObject* Obj, const String& Name, const String& Element, bool Include);
