// The archiver's fixed texts: error messages, the map from native error codes to them, prompt texts.

#include "zip/ZFConst.h"

// Holds the archiver's wording and the table that leads from a native error number to one of the
// messages. The path is number, then ErrorCode in ZFNativeErrorMap, then
// ZFErrorMessages[ErrorCode], whose placeholders are filled last. An entry's place is its code, so
// 0 gives "Unknown error", and new text belongs at the end with ZFErrorMessageCount raised to
// match; too few entries would leave null pointers. Adjacent literals join into one message, as in
// the MakeSFX text at index 28, so a lost comma would shift each code after it.
const std::array<const wchar_t*, ZFErrorMessageCount> ZFErrorMessages = {
    L"Unknown error",
    L"Index out of bounds",
    L"Invalid compression mode. Mode must be in [0-9] range",
    L"Unexpected nil pointer",
    L"Invalid size or check sum of file or unsupported compression format",
    L"File name is blank. Specify appropriate file name",
    L"File \"%s\" not found",
    L"Archive is not open",
    L"SFXStub property is not specified",
    L"Cannot create file \"%s\"",
    L"Cannot create directory \"%s\"",
    L"Internal error. Update is not started",
    L"Cannot open file \"%s\"",
    L"Cannot proceed when update is not ended. Preceding EndUpdate call is required.",
    L"Cannot delete file \"%s\"",
    L"In-memory archive can be created only",
    L"File is open in read-only mode",
    L"Invalid compressed size, rfs.size = %d, count = %d",
    L"Invalid archive file.",
    L"Cannot create output file. Probably file is locked by another process. FileName = '%s'.",
    L"Archive is open. You should close it beore performing this operation.",
    L"Unable to create directory",
    L"Cannot find 64-bit directory end record",
    L"Cannot compress file '%s'. Zip64 mode is not enabled",
    L"Cannot open archive file. Opening aborted or invalid file",
    L"Write to stream error",
    L"Cannot place SFX stub on volume. Volume size limit is too small",
    L"Archive is damaged. Open failed",
    L"MakeSFX is not allowed for splitted or spanned archives. Set SFXStub before archive creation instead "
    L"of "
    L"MakeSFX",
    L"Archive already has SFX stub",
    L"Multi-volume archive is not allowed for custom stream",
    L"Multi-spanned archive is not allowed for modification. Use BeginUpdate/EndUpdate methods to add files "
    L"several times",
    L"Deflate64 compression method is not supported",
    L"MakeSFX error",
    L"Hashed list of file names is invalid",
    L"Cannot delete folder \"%s\"",
    L"File name is too long: \r\n\"%s\"",
    L"Multiple transactions are not supported for multi-volume archives",
    L"Invalid InitVector index = %d. Index should be >= 0 and < %d",
    L"Disk is full. There is not enough free space on disk.",
    L"Invalid password. Cannot decompress encrypted file.",
    L"The data of \"%s\" lies inside another entry's: the archive is damaged",
    L"The local header of \"%s\" names it otherwise than the directory: the archive is damaged",
    L"Cannot update \"%s\": the entry \"%s\" does not stand where the directory says it does",
    L"Cannot update \"%s\": the entry \"%s\" cannot be read (%s)",
    L"Cannot update \"%s\": %s",
    L"Cannot update \"%s\": cannot write: %s",
    L"Cannot update \"%s\": the new archive could not take the old one's place (%s); the old archive is "
    L"unchanged",
    L"Cannot update \"%s\": writing \"%s\" failed (%s), and the old content could not be written back: "
    L"the stream is left damaged",
    L"The update of \"%s\" was written, but the archive cannot be opened again (%s)",
    L"Cannot repair \"%s\": %s",
    L"Cannot extract to \"%s\": %s",
};

// The first numbers run from 0 to 78 without a gap, so a pair's place equals its native number;
// keep that order when adding one. Several native errors may share a message: 19 and 23 both give
// 9, "Cannot create file". For example, native error 40 leads to 22, "Cannot find 64-bit directory
// end record". Each second number must stay below ZFErrorMessageCount, and inserting a message in
// the middle would mean renumbering this column. The outer double braces are needed because
// std::array wraps a plain array of pairs.
const std::array<TZFNativeErrorPair, ZFNativeErrorCount> ZFNativeErrorMap = {{
    {0, 0},   {1, 1},   {2, 1},   {3, 1},   {4, 1},   {5, 2},   {6, 3},   {7, 1},   {8, 4},   {9, 5},
    {10, 5},  {11, 6},  {12, 6},  {13, 7},  {14, 7},  {15, 6},  {16, 1},  {17, 8},  {18, 6},  {19, 9},
    {20, 10}, {21, 1},  {22, 11}, {23, 9},  {24, 1},  {25, 11}, {26, 13}, {27, 14}, {28, 15}, {29, 5},
    {30, 6},  {31, 6},  {32, 16}, {33, 12}, {34, 17}, {35, 18}, {36, 19}, {37, 20}, {38, 6},  {39, 21},
    {40, 22}, {41, 23}, {42, 6},  {43, 23}, {44, 24}, {45, 24}, {46, 25}, {47, 26}, {48, 27}, {49, 28},
    {50, 29}, {51, 30}, {52, 31}, {53, 6},  {54, 6},  {55, 32}, {56, 33}, {57, 27}, {58, 34}, {59, 34},
    {60, 35}, {61, 36}, {62, 37}, {63, 38}, {64, 38}, {65, 39}, {66, 39}, {67, 40}, {68, 41}, {69, 42},
    {70, 43}, {71, 44}, {72, 45}, {73, 46}, {74, 47}, {75, 48}, {76, 49}, {77, 50}, {78, 51},
}};

// The header's extern declarations give these constants external linkage; without that include, a
// const pointer at namespace scope would be private to this source. Here the first placeholder is
// the file to be replaced, the second its replacement.
const wchar_t* const SConfirmOverwrite = L"Overwrite file \"%s\" with \"%s\"";
const wchar_t* const SPasswordTitle = L"Password for \"%s\"";
const wchar_t* const SPasswordPrompt = L"Enter password: ";
const wchar_t* const SOnRequestBlankDisk = L"Please insert a blank disk #%d";
const wchar_t* const SOnRequestFirstDisk = L"Please insert the first disk";
const wchar_t* const SOnRequestLastDisk = L"Please insert the last disk";
const wchar_t* const SOnRequestMiddleDisk = L"Please insert disk #%d";
const wchar_t* const SFileNotFoundOnDisk =
    L"File '%s' not found on inserted disk. Please insert last disk with required file";
// Two numbers are expected in this order: the bytes required, then the bytes available. Swapping
// them would still format, but with the wrong meaning.
const wchar_t* const SOnDiskFull =
    L"Disk is full. Required free space: %d bytes, but available only: %d bytes. "
    L"Clean the disk or find another blank disk";
// The placeholder opens the sentence and a full stop follows it, so the argument should be a
// phrase without its own closing stop.
const wchar_t* const SOnProcessFileFailure = L"%s. File processing error, possibly disk is full";
const wchar_t* const SCannotSetSpanningModeOnOpenArchive = L"Cannot set spanning mode on open archive";
