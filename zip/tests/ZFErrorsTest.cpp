// The archiver's exception: the native code map, the message format, and which archive a message names.

#include <gtest/gtest.h>

#include <set>

#include "framework/Component.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFConst.h"
#include "zip/ZFExcept.h"
#include "zip/tests/ArchiveFiles.h"

// Checks how an EZFException turns a native error code into a message index and a finished text.
// The first two tests go through ZFNativeErrorMap, whose position is the native code, and
// MessageIndexOf. The middle ones build exceptions directly and compare the whole text: component
// prefix, filled message, padded code. The last drives a real TZipArchiver, with NativeOf running
// each call and handing back its code and text, to see when the archive's name joins the message.
TEST(ZFErrors, NativeMapCoversEveryCodeOnceInOrderAndPointsAtRealMessages)
{
    // Several native codes may share a message, so the set counts distinct ones. With each code
    // held between 0 and ZFErrorMessageCount - 1, a full set means no message index is skipped.
    std::set<int> Codes;
    for (size_t I = 0; I < ZFNativeErrorMap.size(); ++I) {
        EXPECT_EQ(ZFNativeErrorMap[I].NativeError, int(I));
        EXPECT_GE(ZFNativeErrorMap[I].ErrorCode, 0);
        EXPECT_LT(ZFNativeErrorMap[I].ErrorCode, ZFErrorMessageCount);
        Codes.insert(ZFNativeErrorMap[I].ErrorCode);
    }
    // Every message is reachable from at least one native code.
    EXPECT_EQ(Codes.size(), size_t(ZFErrorMessageCount));
}

TEST(ZFErrors, SelectedPairsOfTheMap)
{
    // Native code first, message index second, sorted by the index. Shared messages appear once
    // per native code: 13 and 14 both give 7.
    const std::pair<int, int> Pairs[] = {
        {0, 0},   {1, 1},   {24, 1},  {5, 2},   {6, 3},   {8, 4},   {29, 5},  {54, 6},  {13, 7},
        {14, 7},  {17, 8},  {23, 9},  {20, 10}, {25, 11}, {33, 12}, {26, 13}, {27, 14}, {28, 15},
        {32, 16}, {34, 17}, {35, 18}, {36, 19}, {37, 20}, {39, 21}, {40, 22}, {43, 23}, {45, 24},
        {46, 25}, {47, 26}, {57, 27}, {49, 28}, {50, 29}, {51, 30}, {52, 31}, {55, 32}, {56, 33},
        {59, 34}, {60, 35}, {61, 36}, {62, 37}, {64, 38}, {66, 39}, {67, 40}};
    for (auto [Native, Message] : Pairs)
        EXPECT_EQ(EZFException::MessageIndexOf(Native), Message) << "native " << Native;
}

TEST(ZFErrors, MessageCarriesComponentNameAndPaddedNativeCode)
{
    TComponent Zip(nullptr);
    Zip.SetName(L"Zip1");
    EZFException E(9, &Zip);
    EXPECT_EQ(E.Message, L"Zip1: File name is blank. Specify appropriate file name - Native error: 00009");
    // ErrorCode is the message index and NativeError the code passed in: 9 maps to 5, as 29 does
    // in the pairs above.
    EXPECT_EQ(E.ErrorCode, 5);
    EXPECT_EQ(E.NativeError, 9);

    Zip.SetName(L"ZipArchiver1");
    EXPECT_EQ(EZFException(13, &Zip).Message, L"ZipArchiver1: Archive is not open - Native error: 00013");
}

TEST(ZFErrors, WithoutComponentOrNameThereIsNoPrefix)
{
    // A null component is allowed; like a blank name, it drops the colon along with the prefix.
    EXPECT_EQ(EZFException(62, nullptr).Message,
              L"Multiple transactions are not supported for multi-volume archives - Native error: 00062");
    TComponent Unnamed(nullptr);
    EXPECT_EQ(EZFException(13, &Unnamed).Message, L"Archive is not open - Native error: 00013");
}

TEST(ZFErrors, ArgumentsFillThePlaceholders)
{
    EXPECT_EQ(EZFException(12, nullptr, {String(L"C:\\a.zip")}).Message,
              L"File \"C:\\a.zip\" not found - Native error: 00012");
    // The size needs more than 32 bits; cut to 32 it would print as 705032704.
    EXPECT_EQ(EZFException(34, nullptr, {int64_t(5000000000LL), 7}).Message,
              L"Invalid compressed size, rfs.size = 5000000000, count = 7 - Native error: 00034");
    EXPECT_EQ(EZFException(61, nullptr, {String(L"x")}).Message,
              L"File name is too long: \r\n\"x\" - Native error: 00061");
}

TEST(ZFErrors, UnknownNativeCodeGivesUnknownErrorWithTheCode)
{
    EZFException E(100, nullptr);
    EXPECT_EQ(E.ErrorCode, 0);
    EXPECT_EQ(E.NativeError, 100);
    EXPECT_EQ(E.Message, L"Unknown error - Native error: 00100");
    // The zeros pad the number's text to five characters, so the minus sign ends up behind them.
    EXPECT_EQ(EZFException(-1, nullptr).Message, L"Unknown error - Native error: 000-1");
}

TEST(ZFErrors, NamesThatMatchNothingAndFilesThatAreNoArchiveSayWhichArchive)
{
    TScratchFolder Dir(L"zferrors");
    TZipArchiver Zip(nullptr);
    Zip.SetName(L"Zip1");
    Zip.FileName = Dir.Path + L"kept.zip";
    Zip.OpenArchive(fmCreate);
    Zip.AddFromString(L"here.txt", L"data");
    Zip.CloseArchive();
    Zip.OpenArchive();
    // Taken while FileName is still kept.zip, and cut before the code because that differs from
    // call to call.
    const String Suffix = L" (archive \"" + Zip.FileName + L"\") - Native error: ";
    const std::pair<int32_t, std::function<void()>> Calls[] = {
        {30, [&] { Zip.RenameFile(L"nothere.txt", L"new.txt"); }},
        {31, [&] { Zip.ChangeFilesComment(L"nothere.txt", "c"); }},
        {31, [&] { Zip.DeleteFiles(L"nothere.txt"); }},
        {38, [&] { Zip.ChangeFilesIntAttr(L"nothere.txt", 1); }},
        {15,
         [&] {
             String Text;
             Zip.ExtractToString(L"nothere.txt", Text);
         }},
    };
    for (const auto& [Native, Call] : Calls) {
        String Message;
        EXPECT_EQ(NativeOf(Call, &Message), Native);
        EXPECT_NE(Message.find(L"\"nothere.txt\""), String::npos) << WideToUtf8(Message);
        EXPECT_NE(Message.find(Suffix), String::npos) << WideToUtf8(Message);
    }
    Zip.CloseArchive();

    // Write returns the file's path. The content is one repeated letter, so there is no header
    // from which a directory could be rebuilt.
    Zip.FileName = Dir.Write(L"notes.zip", std::string(3000, 'n'));
    String Message;
    Zip.OpenCorruptedArchives = false;
    EXPECT_EQ(NativeOf([&] { Zip.OpenArchive(); }, &Message), 48);
    EXPECT_EQ(Message, L"Zip1: Archive is damaged. Open failed (archive \"" + Zip.FileName +
                           L"\") - Native error: 00048");
    // The same file now gets as far as a rebuild, which finds nothing, so the code changes from 48
    // to 35. The archiver must stay usable after the failed open.
    Zip.OpenCorruptedArchives = true;
    EXPECT_EQ(NativeOf([&] { Zip.OpenArchive(); }, &Message), 35);
    EXPECT_EQ(Message,
              L"Zip1: Invalid archive file. (archive \"" + Zip.FileName + L"\") - Native error: 00035");

    // An archive on a caller's stream has no file to name: the text is as it always was.
    TMemoryStream Stream;
    // Sixteen bytes are the text without its terminator. FileName still holds notes.zip from the
    // step before, and the message must not pick it up.
    Stream.WriteBuffer("not a zip at all", 16);
    EXPECT_EQ(NativeOf([&] { Zip.OpenArchive(Stream, false); }, &Message), 35);
    EXPECT_EQ(Message, L"Zip1: Invalid archive file. - Native error: 00035");
}
