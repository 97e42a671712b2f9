#pragma once
// What several parts of the interface share: the program's version and a few globals, the data folder and
// the error log, running a program and waiting for it, deleting a folder tree, opening a web page in the
// browser of the user at the console, and turning the program's PNG pictures into the state bitmaps of
// buttons and the bevels of framed edits.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/Graphics.h"
#include "framework/Strings.h"

class TRzBmpButtonLink;
class TFwBmpEditLink;

struct TGlobalparams {
    String CurrentVersion;
};
extern const TGlobalparams GlobalParams;

extern String OSDescription; // the Windows description, set by the main window at start
extern String LogMode;       // "0" until a version document says otherwise

struct TAdvertType {
    String resname; // PNG resource of the tile
    int32_t state;
    String progname;
    String link;
    int32_t AboutIdx;
    int32_t ProgressPos;
};
constexpr int AdvertCount = 5;
extern std::array<TAdvertType, AdvertCount> AdvertTypes;
// One short description per tile and language (0 English, 1 Russian, 2 German).
extern std::array<std::array<String, 3>, AdvertCount> AdvertTexts;

// How long RunAndWait waits for the program it started.
constexpr unsigned long RunAndWaitTimeout = 10000;

// Starts the program ("path" params) and waits for it at most TimeoutMs; true when it ended with exit code
// 0. A program still running when the wait ends is left running.
bool RunAndWait(const String& ProgramPath, const String& Params, unsigned long TimeoutMs = RunAndWaitTimeout);

// Deletes the folder's content recursively, and the folder itself when RemoveFolder is set. Links to other
// folders are removed as links; what they point to is never touched. True only when everything asked for
// is gone (a folder that does not exist counts as gone).
bool DeleteFolderTree(const String& Folder, bool RemoveFolder);

// The path of a shell folder (CSIDL), or the empty string.
String GetSpecialFolder(int Csidl);

// The data folder: the common documents folder's "ZorvaneFirewall\", with the trailing separator.
String GetDataFolder(bool Create);
// Full name of "ErrorZir.log" in the data folder (created when missing).
String GetErrorLogFile();
// Takes Folder in place of the system's common documents folder (empty: the system's again) and forgets
// the cached data folder and log name. For tests and portable set-ups.
void SetCommonDocumentsFolder(const String& Folder);

// Appends "[" long time of day "] " Message CR LF to FileName in the ANSI code page; with Rewrite the file
// holds only the new line afterwards. Nothing happens with Skip set or an empty file name.
void WriteLog(const String& Message, const String& FileName, bool Skip, bool Rewrite);

// An owned token handle of the console user.
class TUserToken {
public:
    TUserToken() = default;
    ~TUserToken() { Reset(); }
    TUserToken(const TUserToken&) = delete;
    TUserToken& operator=(const TUserToken&) = delete;
    void* Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    void Reset(void* Handle = nullptr);

private:
    void* FHandle = nullptr;
};

// The token and string SID of the user of the active console session; both empty when there is none.
void GetConsoleUserSid(TUserToken& Token, String& Sid);
// That user's default web browser ("iexplore.exe" when it cannot be found), and the user's token.
void GetDefaultBrowser(TUserToken& Token, String& Browser);
// The browser program of an "open" command: the text before ".exe" (found ignoring case) plus ".exe",
// without a leading quotation mark; Default when the command names no ".exe".
String BrowserFromOpenCommand(const String& Command, const String& Default);
// Whether OpenURL starts the browser itself as the console user rather than through the shell.
bool OpenURLAsConsoleUser(bool HasUserToken, const String& Browser);
// Opens the address in the console user's default browser.
void OpenURL(const String& Address);

// --- pictures ---------------------------------------------------------------------------------------------

// Gives the picture of a PNG resource by name.
using TPictureLoader = std::function<std::unique_ptr<TGraphic>(const String& ResName)>;
// Loads the program's PNG resource of that name (raises when it is missing).
std::unique_ptr<TGraphic> LoadPngPicture(const String& ResName);

// Bitmap becomes the picture, of the picture's size, drawn over a plain background of Color.
void DrawPngOnColor(TGraphic* Png, TBitmap* Bitmap, TColor Color);
// Whether Loader is the program's own LoadPngPicture. Only its pictures are shared between buttons: a
// loader of anyone else's may hand out different pixels for one name, and sees every call made to it.
bool IsProgramLoader(const TPictureLoader& Loader);
// The program's PNG resource ResName as a bitmap of 32 bits with straight alpha, and drawn over Color: one
// bitmap for every button state showing it, kept while any of them holds it and made again after. They are
// read-only: whoever wants other pixels makes a bitmap of its own. Raise when the resource is missing.
std::shared_ptr<TBitmap> SharedPngBitmap(const String& ResName);
std::shared_ptr<TBitmap> SharedPngOnColor(const String& ResName, TColor Color);
// Fills the button's state bitmaps from a picture family ("tabbtn", "btnwhite3", "yellow", ...), each drawn
// over Color; states the family does not name keep their bitmaps, and an unknown family changes nothing.
void SkinBmpButton(TRzBmpButtonLink& Button, const String& Family, TColor Color,
                   const TPictureLoader& Loader = LoadPngPicture);
// Radio and check-box pictures: the "on" family over OnColor when the button's Tag is 1, else the "off"
// family over OffColor.
void SkinRadioButton(TRzBmpButtonLink& Button, TColor OffColor, TColor OnColor,
                     const TPictureLoader& Loader = LoadPngPicture);
void SkinCheckButton(TRzBmpButtonLink& Button, TColor OffColor, TColor OnColor,
                     const TPictureLoader& Loader = LoadPngPicture);
// The bevels "edit" and "edit_fk" of a framed edit, over ColorB when UseB is set, else over ColorA.
void SkinBmpEdit(TFwBmpEditLink& Edit, TColor ColorA, TColor ColorB, bool UseB,
                 const TPictureLoader& Loader = LoadPngPicture);
void SkinBmpEditIP(TFwBmpEditLink& Edit, TColor ColorA, TColor ColorB, bool UseB,
                   const TPictureLoader& Loader = LoadPngPicture);
