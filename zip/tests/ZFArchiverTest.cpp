// The archiver component: its properties and their checks, options, state checks, and its events with the
// built-in prompts that stand in for unset ones.

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/ZFPrompts.h"

// The archiver's events can be set and tested by anyone but called only through the handler entry.
static_assert(!std::is_invocable_v<const TZFProgressEvent&, TObject*, double, TZFProcessOperation,
                                   TZFProgressPhase, bool&>);
// Checked while compiling: if the event became callable from outside, the build would stop and no
// test would have to run.
static_assert(!std::is_invocable_v<const TZFProcessFileFailureEvent&, TObject*, const String&,
                                   TZFProcessOperation, int32_t, int32_t, const String&, TZFAction&>);
// Assignment must stay open to plain functions. Name, attributes and comment are references, so a
// handler can change what gets stored.
static_assert(std::is_assignable_v<TZFOnStoreFileEvent&,
                                   void (*)(TObject*, String&, int32_t&, RawByteString&, const String&)>);

namespace {

// Answers the built-in prompts from a script and records what they asked.
class PromptScript {
public:
    // The prompts are global and the handlers capture this, so only one script can be in force at
    // a time and it must not be moved.
    PromptScript()
    {
        SetZFMessagePrompt([this](const String& Text, TZFMsgDlgButtons Buttons) {
            Texts.push_back(Text);
            LastButtons = Buttons;
            // Read when the prompt is called, so a test can change Answer between two calls.
            return Answer;
        });
        SetZFPasswordPrompt([this](const String& Title, const String& Prompt, String& Value) {
            Texts.push_back(Title + L"|" + Prompt);
            // Filled in even when PasswordOk is false, so the caller has to go by the returned
            // value and not by the text.
            Value = Entered;
            return PasswordOk;
        });
    }
    ~PromptScript()
    {
        // Takes the handlers out before the object they point to is gone; a later prompt would
        // otherwise call into a dead script.
        SetZFMessagePrompt(nullptr);
        SetZFPasswordPrompt(nullptr);
    }
    TZFModalResult Answer = zrOk;
    bool PasswordOk = true;
    String Entered;
    std::vector<String> Texts;
    TZFMsgDlgButtons LastButtons = 0;
};

} // namespace

TEST(ZFArchiver, NewZipArchiverHasItsDefaults)
{
    TZipArchiver Z(nullptr);
    EXPECT_EQ(Z.CompressionLevel(), TZFCompressionLevel::clFastest);
    EXPECT_EQ(Z.CompressionMode(), 1);
    EXPECT_EQ(Z.CompressionMethod(), 8);
    EXPECT_EQ(Z.EncryptionMethod(), caPkzipClassic);
    EXPECT_EQ(Z.Zip64Mode(), zmDisabled);
    EXPECT_FALSE(Z.UnicodeFilenames());
    EXPECT_TRUE(Z.OpenCorruptedArchives);
    EXPECT_FALSE(Z.ExtractCorruptedFiles);
    EXPECT_EQ(Z.SpanningMode(), smNone);
    EXPECT_FALSE(Z.Active());
    EXPECT_FALSE(Z.InUpdate());
    EXPECT_EQ(Z.CurrentVersion(), L"6.01 ");
    const TZFOptions& O = Z.Options();
    EXPECT_EQ(O.StorePath, spRelativePath);
    EXPECT_TRUE(O.Recurse);
    EXPECT_EQ(O.ShareMode, smShareDenyNone);
    EXPECT_EQ(O.OverwriteMode, omAlways);
    EXPECT_TRUE(O.CreateDirs && O.ReplaceReadOnly && O.SetAttributes && O.FlushBuffers && O.OEMFileNames);
    EXPECT_EQ(O.SearchAttr, 0x28BF);
}

TEST(ZFArchiver, CompressionModeAndLevelFollowEachOther)
{
    TZipArchiver Z(nullptr);
    // The mode drives the other two values: 0 gives clNone and method 0, stored, while 5 gives
    // clNormal and method 8, deflate.
    Z.SetCompressionMode(0);
    EXPECT_EQ(Z.CompressionLevel(), TZFCompressionLevel::clNone);
    EXPECT_EQ(Z.CompressionMethod(), 0);
    Z.SetCompressionMode(5);
    EXPECT_EQ(Z.CompressionLevel(), TZFCompressionLevel::clNormal);
    EXPECT_EQ(Z.CompressionMethod(), 8);
    // The other direction: setting the level picks the mode, 9 for clMax.
    Z.SetCompressionLevel(TZFCompressionLevel::clMax);
    EXPECT_EQ(Z.CompressionMode(), 9);
    // The component's name is put in front of its error messages, which the check for "Zip1: "
    // relies on.
    Z.SetName(L"Zip1");
    try {
        // One above the highest mode used here. The value must be checked before it is assigned,
        // because mode and level are both expected to be unchanged afterwards.
        Z.SetCompressionMode(10);
        FAIL();
    } catch (const EZFException& E) {
        EXPECT_EQ(E.NativeError, 5);
        // rfind with position 0 can match only at the start, so this checks the beginning and
        // leaves the rest of the message open.
        EXPECT_EQ(E.Message.rfind(L"Zip1: Invalid compression mode", 0), 0u);
    }
    EXPECT_EQ(Z.CompressionMode(), 9);
    EXPECT_EQ(Z.CompressionLevel(), TZFCompressionLevel::clMax);
}

TEST(ZFArchiver, OptionsAssignCopiesEveryProperty)
{
    TZFOptions A, B;
    // Each of the four values differs from its default, so a property that Assign left out would
    // still show the default in B.
    A.ShareMode = smShareExclusive;
    A.StorePath = spNoPath;
    A.OEMFileNames = false;
    A.SearchAttr = 7;
    B.Assign(&A);
    EXPECT_EQ(B.ShareMode, smShareExclusive);
    EXPECT_EQ(B.StorePath, spNoPath);
    EXPECT_FALSE(B.OEMFileNames);
    EXPECT_EQ(B.SearchAttr, 7);
}

TEST(ZFArchiver, ClosedArchiveHasNoCommentAndRefusesWrites)
{
    TZipArchiver Z(nullptr);
    // Reading the comment of a closed archive gives an empty one, while setting it is refused with
    // code 13.
    EXPECT_TRUE(Z.Comment().empty());
    try {
        Z.SetComment("x");
        FAIL();
    } catch (const EZFException& E) {
        EXPECT_EQ(E.NativeError, 13);
    }
    EXPECT_THROW(Z.CheckActive(), EZFException);
    EXPECT_NO_THROW(Z.CheckNotInUpdate());
}

TEST(ZFArchiver, DispatcherDefaultsWithoutHandlers)
{
    // Stands by to record any prompt; the last check expects none, so these defaults must be
    // reached without asking.
    PromptScript Script;
    TZipArchiver Z(nullptr);
    // Starts as true so that the false afterwards must have been written by the dispatcher. It is
    // set again before each call for the same reason.
    bool Cancel = true;
    Z.DoOnOverallProgress(10, poAdd, ppStart, Cancel);
    EXPECT_FALSE(Cancel);
    Cancel = true;
    Z.DoOnFileProgress(L"a/b", 10, poAdd, ppStart, Cancel);
    EXPECT_FALSE(Cancel);
    Cancel = true;
    Z.DoOnCopyTempFileProgress(10, ppEnd, Cancel);
    EXPECT_FALSE(Cancel);
    bool Confirm = false;
    Z.DoOnConfirmProcessFile(L"a", poDelete, Confirm);
    EXPECT_TRUE(Confirm);
    Cancel = true;
    Z.DoOnProcessVolumeFailure(poAdd, 0, L"v", Cancel);
    EXPECT_TRUE(Cancel); // left as the caller set it
    String Name = L"a/b/c.txt";
    uint32_t Attr = 0;
    // On extraction the name gets backslashes for the file system, while the one for storing
    // further down keeps its forward slashes.
    Z.DoOnExtractFile(Name, Attr, "");
    EXPECT_EQ(Name, L"a\\b\\c.txt");
    String Store = L"a/b.txt";
    int32_t StoreAttr = 0;
    RawByteString Comment;
    Z.DoOnStoreFile(Store, StoreAttr, Comment, L"x");
    EXPECT_EQ(Store, L"a/b.txt");
    // Outside spanning a blank volume needs no prompt; a full disk is an error.
    Z.FileName = L"C:\\x\\backup.zip";
    String Vol;
    Cancel = true;
    // Without spanning there is no disk to change, so the dispatcher clears Cancel and fills in
    // the archive's own file name.
    Z.DoOnRequestBlankVolume(-3, Vol, Cancel);
    EXPECT_FALSE(Cancel);
    EXPECT_EQ(Vol, L"C:\\x\\backup.zip");
    try {
        Z.DoOnDiskFull(0, L"C:\\x\\backup.zip", Cancel);
        FAIL();
    } catch (const EZFException& E) {
        EXPECT_EQ(E.NativeError, 65);
    }
    EXPECT_TRUE(Script.Texts.empty());
}

TEST(ZFArchiver, OverwritePromptAnswersSetTheOverwriteMode)
{
    PromptScript Script;
    TZipArchiver Z(nullptr);
    Z.Options().OverwriteMode = omPrompt;
    String Dest = L"C:\\d\\a.txt";
    bool Confirm = true;
    // An answer for all files does two things: it decides on this file and changes the option,
    // here to omNever.
    Script.Answer = zrNoToAll;
    Z.DoOnConfirmOverwrite(L"a.txt", Dest, Confirm);
    EXPECT_FALSE(Confirm);
    EXPECT_EQ(Z.Options().OverwriteMode, omNever);
    ASSERT_EQ(Script.Texts.size(), 1u);
    EXPECT_EQ(Script.Texts[0], L"Overwrite file \"C:\\d\\a.txt\" with \"a.txt\"");
    EXPECT_EQ(Script.LastButtons, unsigned(zbYes | zbNo | zbNoToAll | zbYesToAll));
    // The mode is omNever by now, yet the prompt is still asked and its answer counts. The
    // dispatcher does not look at the mode, so its caller has to.
    Script.Answer = zrYesToAll;
    Z.DoOnConfirmOverwrite(L"a.txt", Dest, Confirm);
    EXPECT_TRUE(Confirm);
    EXPECT_EQ(Z.Options().OverwriteMode, omAlways);
    Script.Answer = zrCancel;
    Z.DoOnConfirmOverwrite(L"a.txt", Dest, Confirm);
    EXPECT_FALSE(Confirm);
}

TEST(ZFArchiver, FailurePromptByNativeCode)
{
    PromptScript Script;
    TZipArchiver Z(nullptr);
    TZFAction Action = fxaIgnore;
    // Code 45 aborts without asking, although Action came in as Ignore.
    Z.DoOnProcessFileFailure(L"f", poAdd, 45, 24, L"msg", Action);
    EXPECT_EQ(Action, fxaAbort);
    EXPECT_TRUE(Script.Texts.empty());

    Script.Answer = zrIgnore;
    // For code 61 the message is shown unchanged and only Abort and Ignore are offered, with no
    // Retry.
    Z.DoOnProcessFileFailure(L"f", poAdd, 61, 36, L"too long", Action);
    EXPECT_EQ(Action, fxaIgnore);
    EXPECT_EQ(Script.Texts.back(), L"too long");
    EXPECT_EQ(Script.LastButtons, unsigned(zbAbort | zbIgnore));

    Script.Answer = zrRetry;
    // For code 46 a hint about a full disk is added to the message, and Retry is accepted.
    Z.DoOnProcessFileFailure(L"f", poAdd, 46, 25, L"Write to stream error", Action);
    EXPECT_EQ(Action, fxaRetry);
    EXPECT_EQ(Script.Texts.back(), L"Write to stream error. File processing error, possibly disk is full");
    // Cancel is no action of its own and ends up as Abort.
    Script.Answer = zrCancel;
    Z.DoOnProcessFileFailure(L"f", poAdd, 46, 25, L"e", Action);
    EXPECT_EQ(Action, fxaAbort);

    // With a handler the preset is Ignore.
    Z.OnProcessFileFailure = [](TObject*, const String&, TZFProcessOperation, int32_t, int32_t, const String&,
                                TZFAction&) {};
    Action = fxaAbort;
    // The handler does nothing, so the result is what the dispatcher preset before calling it, not
    // the Abort passed in.
    Z.DoOnProcessFileFailure(L"f", poAdd, 46, 25, L"e", Action);
    EXPECT_EQ(Action, fxaIgnore);
}

TEST(ZFArchiver, PasswordPromptGivesAnsiPasswordOrSkips)
{
    PromptScript Script;
    TZipArchiver Z(nullptr);
    RawByteString Password = "old";
    bool Skip = true;
    Script.Entered = L"secret";
    // The wide text that was entered comes back as a narrow string in place of "old", and Skip is
    // cleared.
    Z.DoOnPassword(L"dir\\a.txt", Password, Skip);
    EXPECT_EQ(Password, "secret");
    EXPECT_FALSE(Skip);
    EXPECT_EQ(Script.Texts.back(), L"Password for \"dir\\a.txt\"|Enter password: ");
    Script.PasswordOk = false;
    // A declined prompt is reported through Skip; the password left in the variable is no answer.
    Z.DoOnPassword(L"a", Password, Skip);
    EXPECT_TRUE(Skip);
    EXPECT_EQ(Password, "secret");
}

TEST(ZFArchiver, HandlersSeeBackslashedNamesAndNumbersFromOne)
{
    TZipArchiver Z(nullptr);
    String Seen;
    Z.OnFileProgress = [&](TObject* Sender, const String& Name, double, TZFProcessOperation, TZFProgressPhase,
                           bool&) {
        EXPECT_EQ(Sender, &Z);
        Seen = Name;
    };
    bool Cancel = false;
    // The archive's forward slash is turned into a backslash before the handler sees the name.
    Z.DoOnFileProgress(L"dir/file.txt", 50, poAdd, ppProcess, Cancel);
    EXPECT_EQ(Seen, L"dir\\file.txt");

    // The name is converted twice here: to backslashes for the handler, and its answer back to
    // forward slashes for the archive.
    Z.OnStoreFile = [](TObject*, String& Name, int32_t&, RawByteString&, const String&) {
        EXPECT_EQ(Name, L"x\\y.txt");
        Name = L"a\\b.txt";
    };
    String Stored = L"x/y.txt";
    int32_t Attr = 0;
    RawByteString Comment;
    Z.DoOnStoreFile(Stored, Attr, Comment, L"C:\\x\\y.txt");
    EXPECT_EQ(Stored, L"a/b.txt");

    int32_t Number = -1;
    // The false seen here comes from the dispatcher, as the caller passes true below.
    Z.OnRequestMiddleVolume = [&](TObject*, int32_t N, String&, bool& C) {
        Number = N;
        EXPECT_FALSE(C);
    };
    // The factors 10 and 100 show which handler ran last. Index 2 reaches the middle volume and
    // disk full handlers as 3, giving 3 and 30, while the volume failure handler gets it
    // unchanged, giving 200.
    Z.OnDiskFull = [&](TObject*, int32_t N, const String&, bool&) { Number = N * 10; };
    Z.OnProcessVolumeFailure = [&](TObject*, TZFProcessOperation, int32_t N, const String&, bool&) {
        Number = N * 100;
    };
    String Vol;
    Cancel = true;
    Z.DoOnRequestMiddleVolume(2, Vol, Cancel);
    EXPECT_EQ(Number, 3);
    Z.DoOnDiskFull(2, L"v", Cancel);
    EXPECT_EQ(Number, 30);
    Z.DoOnProcessVolumeFailure(poAdd, 2, L"v", Cancel);
    EXPECT_EQ(Number, 200);
}

TEST(ZFArchiver, SpanningPromptsAskForDisksAndCancelUnlessOk)
{
    PromptScript Script;
    TZipArchiver Z(nullptr);
    Z.FileName = L"A:\\backup.zip";
    // Only in this mode are disks asked for; without spanning the same request for a blank volume
    // is answered without a prompt.
    Z.SetSpanningMode(smSpanning);
    String Vol;
    bool Cancel = false;
    Script.Answer = zrCancel;
    // Volumes count from 0 and disks from 1 in the text, so index 1 is disk #2.
    Z.DoOnRequestBlankVolume(1, Vol, Cancel);
    EXPECT_TRUE(Cancel);
    EXPECT_EQ(Script.Texts.back(), L"Please insert a blank disk #2");
    Script.Answer = zrOk;
    Z.DoOnRequestFirstVolume(Vol, Cancel);
    EXPECT_FALSE(Cancel);
    EXPECT_EQ(Script.Texts.back(), L"Please insert the first disk");
    Z.DoOnRequestMiddleVolume(4, Vol, Cancel);
    EXPECT_EQ(Script.Texts.back(), L"Please insert disk #5");
}

TEST(ZFArchiver, SplitVolumeNames)
{
    TZipArchiver Z(nullptr);
    Z.SetSpanningMode(smSplitting);
    String Name = L"C:\\d\\backup.zip";
    // The name is changed in place and therefore set anew before each call. Index 0 becomes number
    // 01 in the extension.
    Z.BuildVolumeFileName(Name, 0, false);
    EXPECT_EQ(Name, L"C:\\d\\backup.Z01");
    Name = L"C:\\d\\backup.zip";
    // With -1 the name stays as it is.
    Z.BuildVolumeFileName(Name, -1, false);
    EXPECT_EQ(Name, L"C:\\d\\backup.zip");
    Z.SpanningOptions().AdvancedNaming = true;
    Name = L"C:\\d\\backup.zip";
    // Advanced naming keeps the extension and appends the number to the name in three digits:
    // index 11 gives _012.
    Z.BuildVolumeFileName(Name, 11, false);
    EXPECT_EQ(Name, L"C:\\d\\backup_012.zip");
}

TEST(ZFPrompts, OffTheMainThreadPromptsAnswerCancelOrAbort)
{
    TZFModalResult Ok = zrNone, Abort = zrNone;
    bool Password = true;
    std::thread Worker([&] {
        Ok = ZFDefaultMessagePrompt(L"x", zbOK | zbCancel);
        // No Cancel button is offered here, so the answer is Abort, the other way to stop.
        Abort = ZFDefaultMessagePrompt(L"x", zbAbort | zbRetry | zbIgnore);
        String Value;
        Password = ZFDefaultPasswordPrompt(L"t", L"p", Value);
    });
    // The results are plain variables written by the worker, so they may be read only after the
    // join.
    Worker.join();
    EXPECT_EQ(Ok, zrCancel);
    EXPECT_EQ(Abort, zrAbort);
    EXPECT_FALSE(Password);

    // The password dispatcher on a worker thread therefore skips the item.
    TZipArchiver Z(nullptr);
    bool Skip = false;
    // No script is installed in this test, so the dispatcher reaches the default prompt, which
    // gives no password away from the main thread.
    std::thread Other([&] {
        RawByteString P;
        Z.DoOnPassword(L"a", P, Skip);
    });
    Other.join();
    EXPECT_TRUE(Skip);
}
