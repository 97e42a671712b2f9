// Tests of the shell folder objects: identifier lists (including damaged ones), objects for files, folders,
// a zip archive and virtual folders built through the real shell, names, rename, and the layer's start-up.

#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/Exceptions.h"
#include "skin/engine/acAlphaImageList.h"
#include "skin/window_skinning/acShellCtrls.h"

namespace fs = std::filesystem;

namespace {

// Lists live in blocks of the shell's allocator, so they must go back through PidlFree and not
// through delete. The unique_ptr skips the deleter for null.
struct TPidlDeleter {
    void operator()(ITEMIDLIST* P) const { PidlFree(P); }
};
using TPidl = std::unique_ptr<ITEMIDLIST, TPidlDeleter>;

// The copy includes the two-byte terminator, because PidlSize counts it. A null list gives an
// empty vector, and a damaged one raises from PidlSize before anything is copied.
std::vector<BYTE> Bytes(LPCITEMIDLIST P)
{
    const auto* b = reinterpret_cast<const BYTE*>(P);
    return std::vector<BYTE>(b, b + PidlSize(P));
}

// The size of a block of the shell's allocator.
size_t BlockSize(void* P)
{
    // Asking the allocator itself shows how much was really reserved, which comparing the bytes of
    // a list could not reveal.
    TComPtr<IMalloc> malloc;
    SHGetMalloc(malloc.Out());
    return size_t(malloc->GetSize(P));
}

// A list of items with the given payload sizes, built by hand.
TPidl MakeList(std::initializer_list<uint16_t> ItemSizes)
{
    // The extra two bytes are the closing zero size. Each given size includes the item's own
    // two-byte size field, so it must be at least 2, and {5, 9, 2} takes 5 + 9 + 2 + 2 = 18 bytes.
    // The closing zero is not written below, so it depends on PidlAlloc returning zeroed memory.
    size_t total = 2;
    for (uint16_t cb : ItemSizes)
        total += cb;
    TPidl p(PidlAlloc(total));
    auto* out = reinterpret_cast<BYTE*>(p.get());
    BYTE fill = 1;
    for (uint16_t cb : ItemSizes) {
        // Items may start at odd addresses, so the size is copied as bytes instead of being stored
        // through a uint16_t pointer.
        std::memcpy(out, &cb, 2);
        // Each item is filled with its own number, counted from 1, so items swapped or shifted by
        // a copy show up when the bytes are compared.
        std::memset(out + 2, fill++, cb - 2);
        out += cb;
    }
    return p;
}

// Raw bytes in a block of the shell's allocator, for lists that are damaged on purpose.
TPidl RawBlock(std::initializer_list<BYTE> Data)
{
    // The block is exactly as long as the data and gets no terminator, so any read beyond the
    // given bytes is a read past the block.
    TPidl p(PidlAlloc(Data.size()));
    std::memcpy(p.get(), Data.begin(), Data.size());
    return p;
}

// Gives each test a started shell layer and a temporary folder of its own. Folder and Child build
// objects through the real shell and keep them in Objects, so tests handle plain pointers that
// stay valid until TearDown.
class ShellLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitShellCtrls();
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The process number and the test's name keep runs in parallel apart. A folder left by an
        // earlier run with the same number is removed first.
        Dir = fs::path(tmp) / ("zvshell_" + std::to_string(GetCurrentProcessId()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        // The objects go first: they hold shell folders open on the directory about to be deleted,
        // and the test folder's parent is the desktop object, which DoneShellCtrls drops at the
        // end.
        Objects.clear();
        // A read-only file cannot be deleted on Windows, so attributes set by a test are reset
        // before the removal.
        for (auto& p : fs::recursive_directory_iterator(Dir))
            SetFileAttributesW(p.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        // A process the shell started may still hold the folder for a moment.
        std::error_code ec;
        // The comma discards the result of remove_all and lets fs::exists decide. The loop gives
        // up after 200 waits of 50 ms, about ten seconds.
        for (int i = 0; i < 200 && (fs::remove_all(Dir, ec), fs::exists(Dir)); ++i)
            Sleep(50);
        EXPECT_FALSE(fs::exists(Dir));
        DoneShellCtrls();
    }

    void WriteFile(const String& Name, const std::string& Data = "text")
    {
        // Binary mode keeps line ends and zero bytes as given, and the temporary stream closes at
        // the end of the statement, so the shell finds a finished file.
        std::ofstream(Dir / Name, std::ios::binary) << Data;
    }

    TComPtr<IShellFolder> Bind(LPCITEMIDLIST Absolute)
    {
        // The result of the binding is not checked: if it fails, the caller gets an empty pointer.
        TComPtr<IShellFolder> sf;
        ShellDesktopFolder()->BindToObject(Absolute, nullptr, IID_IShellFolder,
                                           reinterpret_cast<void**>(sf.Out()));
        return sf;
    }

    // The object of the test folder, its parent being the desktop object.
    TacShellFolder* Folder()
    {
        // Built on first use and then reused, so all children made without an explicit parent
        // share one parent object.
        if (!FolderObj) {
            LPITEMIDLIST abs = nullptr;
            // ParseDisplayName asks for a writable string. The temporary one lives until the call
            // is over, which is long enough.
            EXPECT_EQ(S_OK, ShellDesktopFolder()->ParseDisplayName(nullptr, nullptr, Dir.wstring().data(),
                                                                   nullptr, &abs, nullptr));
            TPidl pidl(abs);
            // The list and the folder pointer made here are released at the end of this block
            // while the object lives on, so it has to rely on a copy and a reference of its own.
            Objects.push_back(std::make_unique<TacShellFolder>(nullptr, pidl.get(), Bind(pidl.get()).Get()));
            FolderObj = Objects.back().get();
        }
        return FolderObj;
    }

    // The object of one entry of the test folder (or of a folder object given), built as a browser would.
    TacShellFolder* Child(const String& Name, TacShellFolder* Parent = nullptr)
    {
        if (!Parent)
            Parent = Folder();
        LPITEMIDLIST rel = nullptr;
        // Copied because ParseDisplayName takes a pointer to writable characters and Name is
        // const.
        String name = Name;
        HRESULT hr =
            Parent->ShellFolder()->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &rel, nullptr);
        EXPECT_EQ(S_OK, hr) << fs::path(Name).string();
        // The failure is already recorded; null lets the test stop at its own ASSERT instead of
        // using a missing object.
        if (FAILED(hr))
            return nullptr;
        TPidl pidl(rel);
        TComPtr<IShellFolder> sf;
        // The name was parsed by the parent's folder, so the list is relative to that folder and
        // is bound there too. The result is ignored: an item that cannot be opened as a folder
        // goes in with an empty pointer.
        Parent->ShellFolder()->BindToObject(pidl.get(), nullptr, IID_IShellFolder,
                                            reinterpret_cast<void**>(sf.Out()));
        Objects.push_back(std::make_unique<TacShellFolder>(Parent, pidl.get(), sf.Get()));
        return Objects.back().get();
    }

    fs::path Dir;
    // Only borrowed: Objects owns it, so it is not to be used after TearDown has cleared that
    // vector.
    TacShellFolder* FolderObj = nullptr;
    std::vector<std::unique_ptr<TacShellFolder>> Objects;
};

// --- identifier lists
// ---------------------------------------------------------------------------------------

TEST_F(ShellLayer, PidlSizeCopyAndNextFollowTheItems)
{
    // A missing list has no bytes, while an empty one still has its two-byte terminator. The two
    // must not be confused.
    EXPECT_EQ(0u, PidlSize(nullptr));
    EXPECT_EQ(nullptr, PidlCopy(nullptr));
    TPidl desktop(ShellDesktopPidl());
    EXPECT_EQ(2u, PidlSize(desktop.get()));
    EXPECT_EQ(nullptr, PidlNext(desktop.get()));

    // The last item is the smallest possible one, a size field without payload. It must still
    // count as an item and not as the end.
    TPidl list = MakeList({5, 9, 2});
    EXPECT_EQ(5u + 9 + 2 + 2, PidlSize(list.get()));
    TPidl copy(PidlCopy(list.get()));
    EXPECT_EQ(Bytes(list.get()), Bytes(copy.get()));
    int items = 0;
    // Stepping from the last item gives the terminator, which is not null; only stepping from the
    // terminator gives null. Three items therefore make three successful steps.
    for (LPCITEMIDLIST p = list.get(); PidlNext(p); p = PidlNext(p))
        ++items;
    EXPECT_EQ(3, items);
}

TEST_F(ShellLayer, PidlConcatJoinsItemsWhateverPartIsEmptyOrMissing)
{
    TPidl a = MakeList({6, 4});
    TPidl b = MakeList({8});
    TPidl empty(ShellDesktopPidl());
    const auto bytesA = Bytes(a.get());
    const auto bytesB = Bytes(b.get());

    TPidl ab(PidlConcat(a.get(), b.get()));
    // The first list loses its terminator and the second keeps its own: 12 - 2 bytes and 10 bytes
    // make 20.
    auto expected = std::vector<BYTE>(bytesA.begin(), bytesA.end() - 2);
    expected.insert(expected.end(), bytesB.begin(), bytesB.end());
    EXPECT_EQ(expected, Bytes(ab.get()));

    // A missing first part once made a list two bytes short and copied "minus two" bytes of it.
    const struct {
        // Null and empty parts both count as having no items. Two missing parts still give a valid
        // empty list of two zero bytes, not null.
        LPCITEMIDLIST A, B;
        std::vector<BYTE> Want;
    } cases[] = {
        {nullptr, b.get(), bytesB}, {empty.get(), b.get(), bytesB}, {a.get(), empty.get(), bytesA},
        {a.get(), nullptr, bytesA}, {nullptr, nullptr, {0, 0}},
    };
    for (const auto& c : cases) {
        TPidl joined(PidlConcat(c.A, c.B));
        ASSERT_NE(nullptr, joined);
        EXPECT_EQ(c.Want, Bytes(joined.get()));
        // The block must be exactly as long as the list, so a size worked out wrongly fails even
        // where the bytes happen to match.
        EXPECT_EQ(c.Want.size(), BlockSize(joined.get()));
    }
}

TEST_F(ShellLayer, DamagedListsRaiseInsteadOfBeingReadPastTheirBlock)
{
    const std::initializer_list<BYTE> damaged[] = {
        {1, 0, 0, 0},              // an item of one byte never reaches the next size field
        {10, 0, 1, 2, 3, 4, 0, 0}, // an item longer than the block
        {4, 0, 7, 7},              // no terminating zero size inside the block
        {0},                       // not even room for a size field
    };
    for (const auto& data : damaged) {
        TPidl p = RawBlock(data);
        EXPECT_THROW(PidlSize(p.get()), EOleSysError);
        // The results are wrapped so that a list returned against expectation would still be
        // freed.
        EXPECT_THROW(TPidl(PidlCopy(p.get())), EOleSysError);
        TPidl good = MakeList({4});
        // The damaged list is tried on both sides, since each part has to be measured before
        // anything is copied.
        EXPECT_THROW(TPidl(PidlConcat(p.get(), good.get())), EOleSysError);
        EXPECT_THROW(TPidl(PidlConcat(good.get(), p.get())), EOleSysError);
    }
}

// --- objects for the file system
// ----------------------------------------------------------------------------

TEST_F(ShellLayer, FileSystemObjectsAreNamedAndClassified)
{
    WriteFile(L"report.txt");
    WriteFile(L"locked.txt");
    SetFileAttributesW((Dir / L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    fs::create_directories(Dir / L"Sub" / L"Inner");

    TacShellFolder* folder = Folder();
    EXPECT_EQ(DesktopShellFolder, folder->Parent());
    // Levels count from the objects directly below the desktop, which have 0, so an entry of the
    // test folder has 1 and an entry of Sub has 2.
    EXPECT_EQ(0, folder->Level());
    EXPECT_EQ(Dir.wstring(), folder->PathName());

    TacShellFolder* file = Child(L"report.txt");
    TacShellFolder* locked = Child(L"locked.txt");
    TacShellFolder* sub = Child(L"Sub");
    // Parsed by Sub's own folder, so its list is relative to Sub. The full path checked below has
    // to be put together through the parents.
    TacShellFolder* inner = Child(L"Inner", sub);
    ASSERT_TRUE(file && locked && sub && inner);

    EXPECT_EQ((Dir / L"report.txt").wstring(), file->PathName());
    EXPECT_EQ((Dir / L"Sub" / L"Inner").wstring(), inner->PathName());
    EXPECT_EQ(L"Sub", sub->DisplayName());
    EXPECT_EQ(1, file->Level());
    EXPECT_EQ(2, inner->Level());

    // The second argument says whether zip archives are to be opened as folders; it makes no
    // difference to names with other extensions.
    EXPECT_TRUE(file->IsFile(L"report.txt", false));
    EXPECT_FALSE(file->IsFolder(L"report.txt", false));
    EXPECT_FALSE(file->IsFileFolder());
    EXPECT_TRUE(sub->IsFolder(L"Sub", false));
    EXPECT_FALSE(sub->IsFile(L"Sub", false));
    EXPECT_TRUE(sub->IsFileFolder());
    // Wine's file-system folders claim sub-folders for every folder, so only the positive case is asked.
    EXPECT_TRUE(sub->SubFolders());
    EXPECT_FALSE(file->SubFolders());

    EXPECT_TRUE(locked->IsReadOnly());
    EXPECT_FALSE(file->IsReadOnly());
    EXPECT_TRUE(locked->Properties().contains(fpReadOnly));
    const TacShellFolderProperties props = file->Properties();
    EXPECT_TRUE(props.contains(fpFileSystem));
    EXPECT_FALSE(props.contains(fpIsLink));
    const TacShellFolderCapabilities caps = file->Capabilities();
    for (auto cap : {fcCanCopy, fcCanMove, fcCanRename, fcCanDelete})
        EXPECT_TRUE(caps.contains(cap)) << cap;
    EXPECT_TRUE(sub->Capabilities().contains(fcDropTarget));

    EXPECT_GE(file->ImageIndex(false), 0);
    EXPECT_GE(sub->ImageIndex(true), 0);
    // A folder may offer its columns through either interface, so one of them is enough.
    EXPECT_TRUE(sub->ShellFolder2() || sub->ShellDetails());
}

TEST_F(ShellLayer, ExtensionIsShownOrHiddenOnlyForFiles)
{
    WriteFile(L"report.txt");
    fs::create_directories(Dir / L"notes.v2");
    TacShellFolder* file = Child(L"report.txt");
    TacShellFolder* folder = Child(L"notes.v2");
    ASSERT_TRUE(file && folder);
    // Show and hide are asked for explicitly, so the results do not depend on the user's own
    // setting for known extensions.
    EXPECT_EQ(L"report.txt", file->DisplayName(seShow));
    EXPECT_EQ(L"report", file->DisplayName(seHide));
    // A folder's dot is part of its name.
    EXPECT_EQ(L"notes.v2", folder->DisplayName(seHide));
    EXPECT_EQ(L"notes.v2", folder->DisplayName(seShow));
}

TEST_F(ShellLayer, ZipArchiveIsAFileUnlessZipFilesAreOpened)
{
    // An empty archive: only its end-of-directory record.
    WriteFile(L"bundle.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // A folder that merely carries the extension shows whether the shell is asked at all.
    fs::create_directories(Dir / L"Packed.ZIP");
    TacShellFolder* zip = Child(L"bundle.zip");
    TacShellFolder* dir = Child(L"Packed.ZIP");
    ASSERT_TRUE(zip && dir);
    IShellFolder* parent = Folder()->ShellFolder();

    // The extension must be recognized whatever its case.
    for (const String& name : {String(L"bundle.zip"), String(L"BUNDLE.Zip")}) {
        EXPECT_FALSE(zip->IsFolder(name, false));
        EXPECT_TRUE(zip->IsFile(name, false));
        // Whether a zip archive opens as a folder depends on the system, so the expected value is
        // the shell's own answer and not a constant.
        EXPECT_EQ(ShellIsFolder(parent, zip->PIDL()), zip->IsFolder(name, true));
        EXPECT_EQ(ShellIsFile(parent, zip->PIDL()), zip->IsFile(name, true));
    }
    // With archives closed, the name alone decides: even a real directory counts as a file because
    // of its extension. With archives open the shell is asked, and it reports a folder.
    EXPECT_FALSE(dir->IsFolder(L"Packed.ZIP", false));
    EXPECT_TRUE(dir->IsFile(L"Packed.ZIP", false));
    EXPECT_TRUE(dir->IsFolder(L"Packed.ZIP", true));
    EXPECT_FALSE(dir->IsFile(L"Packed.ZIP", true));
}

TEST_F(ShellLayer, RenameFollowsTheNewItemAndReportsARefusal)
{
    WriteFile(L"draft.txt");
    WriteFile(L"taken.txt");
    TacShellFolder* file = Child(L"draft.txt");
    ASSERT_TRUE(file);
    // The shell keeps a hidden extension on a rename by name: give the name without it when hidden.
    const bool extHidden = file->DisplayName() == L"draft";
    const String base = extHidden ? L"final" : L"final.txt";
    ASSERT_TRUE(file->Rename(base));
    EXPECT_TRUE(fs::exists(Dir / L"final.txt"));
    EXPECT_FALSE(fs::exists(Dir / L"draft.txt"));
    // The object has to take over the renamed item's list; with the old one it would still give
    // the path of draft.txt.
    EXPECT_EQ((Dir / L"final.txt").wstring(), file->PathName());
    EXPECT_EQ(L"final.txt", file->DisplayName(seShow));

    const String taken = extHidden ? L"taken" : L"taken.txt";
    try {
        file->Rename(taken);
        // Reached only if Rename returns. A rename that the shell refuses has to raise, not answer
        // false.
        ADD_FAILURE() << "renaming onto an existing file succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(L"Rename to " + taken + L" failed", e.Message);
    }
    EXPECT_TRUE(fs::exists(Dir / L"final.txt"));
    // After the failure the object still stands for the file it had before.
    EXPECT_EQ((Dir / L"final.txt").wstring(), file->PathName());
}

TEST_F(ShellLayer, ExecuteDefaultRunsTheItemsDefaultAction)
{
    WriteFile(L"mark.bat", "@echo done> \"" + (Dir / "marker.txt").string() + "\"\r\n");
    TacShellFolder* script = Child(L"mark.bat");
    ASSERT_TRUE(script);
    // True tells only that the action was started; whether the script ran shows in the marker
    // file.
    ASSERT_TRUE(script->ExecuteDefault());
    // Wait on the outcome, not on a clock: the script runs in a process of its own.
    for (int i = 0; i < 600 && !fs::exists(Dir / "marker.txt"); ++i)
        Sleep(50);
    // The wait above ends after 600 rounds of 50 ms, about 30 seconds, so a script that never ran
    // fails here instead of hanging the test.
    EXPECT_TRUE(fs::exists(Dir / "marker.txt"));
}

// --- virtual folders
// -----------------------------------------------------------------------------------------

TEST_F(ShellLayer, VirtualFoldersHaveNamesButNoFileSystemPath)
{
    // The drives folder and the recycle bin exist only in the shell's namespace and have no
    // directory path of their own.
    for (int csidl : {CSIDL_DRIVES, CSIDL_BITBUCKET}) {
        LPITEMIDLIST abs = nullptr;
        ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, csidl, &abs));
        TPidl pidl(abs);
        TComPtr<IShellFolder> sf;
        ShellDesktopFolder()->BindToObject(pidl.get(), nullptr, IID_IShellFolder,
                                           reinterpret_cast<void**>(sf.Out()));
        // Without a parent the object hangs below the desktop, hence level 0. It is declared after
        // the list and the folder, so it is destroyed before them.
        TacShellFolder item(nullptr, pidl.get(), sf.Get());
        const String name = item.DisplayName();
        EXPECT_FALSE(name.empty()) << csidl;
        // Its parsing name is a class identifier, which is asked again as a plain name.
        EXPECT_FALSE(item.PathName().starts_with(L"::{")) << csidl;
        EXPECT_FALSE(item.PathName().empty()) << csidl;
        EXPECT_TRUE(item.IsFolder(name, false)) << csidl;
        EXPECT_FALSE(item.IsFileFolder()) << csidl;
        EXPECT_FALSE(item.IsFile(name, false)) << csidl;
        EXPECT_FALSE(item.Properties().contains(fpFileSystem)) << csidl;
        EXPECT_EQ(0, item.Level());
        // An item that does not allow renaming answers false and keeps its name. This differs from
        // a rename that was tried and refused, which raises.
        if (!item.Capabilities().contains(fcCanRename)) {
            EXPECT_FALSE(item.Rename(L"Elsewhere")) << csidl;
            EXPECT_EQ(name, item.DisplayName()) << csidl;
        }
    }
}

// --- names from a folder that answers oddly
// -------------------------------------------------------------------

// A folder that answers every display name with the STRRET it is given.
class TFakeFolder : public IShellFolder {
public:
    // Tests change these two members between calls, so one object can give each kind of answer in
    // turn. Wide is used only for STRRET_WSTR.
    STRRET Answer{};
    String Wide;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Out) override
    {
        if (Iid == IID_IUnknown || Iid == IID_IShellFolder) {
            *Out = this;
            return S_OK;
        }
        *Out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the fake lives on a test's stack: releasing it must never
    // delete it. For the same reason QueryInterface hands out the pointer without counting.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, LPBC, LPOLESTR, ULONG*, LPITEMIDLIST*, ULONG*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToObject(LPCITEMIDLIST, LPBC, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToStorage(LPCITEMIDLIST, LPBC, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT, LPCITEMIDLIST*, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT, LPCITEMIDLIST*, REFIID, UINT*, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(LPCITEMIDLIST, SHGDNF, STRRET* Name) override
    {
        *Name = Answer;
        if (Answer.uType == STRRET_WSTR) {
            // By COM's rules the receiver frees this string with the task allocator, so each call
            // has to hand out a new block from it, with room for the terminating zero.
            Name->pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((Wide.size() + 1) * sizeof(wchar_t)));
            std::memcpy(Name->pOleStr, Wide.c_str(), (Wide.size() + 1) * sizeof(wchar_t));
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND, LPCITEMIDLIST, LPCOLESTR, SHGDNF, LPITEMIDLIST*) override
    {
        return E_NOTIMPL;
    }
};

TEST(ShellNames, QuestionMarksGoOnlyBeforeADigit)
{
    // In these cases a name that begins with a question mark and a digit loses all its marks, the
    // last one in "?1?2 disk?" included. A lone mark, one before a letter, or a name that begins
    // otherwise, such as "a?1", stays as it is.
    const struct {
        const wchar_t* In;
        const wchar_t* Out;
    } cases[] = {{L"?1?2 disk?", L"12 disk"}, {L"?a?b", L"?a?b"}, {L"?", L"?"}, {L"", L""}, {L"a?1", L"a?1"}};
    for (const auto& c : cases)
        EXPECT_EQ(String(c.Out), CleanShellName(c.In)) << c.In;
}

TEST_F(ShellLayer, NamesAreTakenFromEveryAnswerKindWithinTheItem)
{
    TFakeFolder fake;
    // One item of 12 bytes: the size field at 0 and 1, payload from 2 to 11, and the list's
    // terminator from 12 on.
    TPidl id = MakeList({12});
    auto* item = reinterpret_cast<BYTE*>(id.get());
    // The text takes bytes 4 to 7 with its zero, so an offset of 4 from the start of the item
    // finds it.
    std::memcpy(item + 4, "Dok\0", 4);
    TacShellFolder parent(nullptr, id.get(), &fake);
    // The child needs no folder of its own: its name is asked from the parent's folder, which is
    // the fake.
    TacShellFolder child(&parent, id.get(), nullptr);

    fake.Answer.uType = STRRET_WSTR;
    fake.Wide = L"?4?2 items";
    // The marks are gone, so names from the shell pass through the same cleaning as
    // CleanShellName.
    EXPECT_EQ(L"42 items", child.DisplayName());

    fake.Answer.uType = STRRET_OFFSET;
    fake.Answer.uOffset = 4;
    EXPECT_EQ(L"Dok", child.DisplayName());
    // An offset at or past the item's end gives no name instead of reading what lies behind it.
    for (UINT offset : {12u, 13u, 0x7FFFFFFFu}) {
        // 12 is the first byte after the item, 13 lies beyond it, and the largest value would lead
        // far outside the block if it were added unchecked.
        fake.Answer.uOffset = offset;
        EXPECT_EQ(L"", child.DisplayName()) << offset;
    }
    // The characters stop at the item's end even without a terminating zero.
    std::memset(item + 2, 'x', 10);
    // A new object is built from the changed bytes, as the earlier child was made before they were
    // overwritten. The size field is untouched, so from offset 8 the item has exactly four
    // characters left, bytes 8 to 11.
    TacShellFolder unterminated(&parent, id.get(), nullptr);
    fake.Answer.uOffset = 8;
    EXPECT_EQ(L"xxxx", unterminated.DisplayName());

    fake.Answer.uType = STRRET_CSTR;
    // This kind carries narrow characters inside the answer itself, so nothing is allocated and
    // the name has to be widened.
    std::strcpy(fake.Answer.cStr, "Plain");
    EXPECT_EQ(L"Plain", child.DisplayName());

    // Without a parent folder there is nobody to ask, and a fixed text comes back instead of an
    // exception.
    EXPECT_EQ(L"parentfolder = nil", ShellDisplayName(nullptr, id.get(), SHGDN_NORMAL, seSystem));
}

// --- start-up and shut-down
// ---------------------------------------------------------------------------------

TEST_F(ShellLayer, StartUpWrapsTheSystemListWithoutEverDestroyingIt)
{
    ASSERT_NE(nullptr, ShellSmallImages);
    SHFILEINFOW info{};
    // With these flags the function returns the system's small icon list. It is shared and belongs
    // to the system, so a wrapper may use the handle but must not destroy it.
    auto system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    EXPECT_EQ(system, ShellSmallImages->Handle());
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), ShellSmallImages->Width());
    EXPECT_GT(ShellSmallImages->Count(), 0);

    ASSERT_NE(nullptr, DesktopShellFolder);
    EXPECT_EQ(nullptr, DesktopShellFolder->Parent());
    // The desktop is the root of the namespace, so its absolute list is the empty one.
    EXPECT_EQ(2u, PidlSize(DesktopShellFolder->FullPIDL()));
    EXPECT_FALSE(DesktopShellFolder->DisplayName().empty());

    // Counted before the shutdown, so that the list can be shown afterwards to be both alive and
    // unchanged.
    const int images = ImageList_GetImageCount(system);
    DoneShellCtrls();
    EXPECT_EQ(nullptr, ShellSmallImages);
    EXPECT_EQ(nullptr, DesktopShellFolder);
    int cx = 0, cy = 0;
    // The call fails on a destroyed list, so success shows that dropping the wrapper left the
    // system's handle alone.
    EXPECT_TRUE(ImageList_GetIconSize(system, &cx, &cy));
    EXPECT_EQ(images, ImageList_GetImageCount(system));

    // Started again to show that the layer can come back after a shutdown, and so that TearDown
    // finds it running as in the other tests.
    InitShellCtrls();
    EXPECT_NE(nullptr, DesktopShellFolder);
}

} // namespace
