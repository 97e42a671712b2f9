// The archiver's exception: its message built from the native code, the message table, the component's
// name and, for failures about an archive's content, the archive's file.

#include "zip/ZFExcept.h"

#include "framework/Component.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFConst.h"

namespace {

// Failures about what an archive holds, or whether it is one at all. Their texts name no archive, yet they
// are shown on their own (a log line, a message box over a batch of archives): the archive's file follows
// the text, before the native code.
bool NamesTheArchive(int32_t NativeErr)
{
    switch (NativeErr) {
    case 15: // a name the archive does not hold
    case 30:
    case 31:
    case 38:
    case 42:
    case 35: // no archive, or a damaged one
    case 40:
    case 44:
    case 48:
    case 57:
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t EZFException::MessageIndexOf(int32_t NativeErr)
{
    for (const TZFNativeErrorPair& Pair : ZFNativeErrorMap)
        if (Pair.NativeError == NativeErr)
            return Pair.ErrorCode;
    return 0;
}

String EZFException::BuildMessage(int32_t NativeErr, TComponent* Component,
                                  const std::initializer_list<TVarRec>* Args)
{
    String Text = ZFErrorMessages[size_t(MessageIndexOf(NativeErr))];
    if (Args)
        Text = Format(Text, *Args);
    if (NamesTheArchive(NativeErr))
        if (const auto* Archiver = dynamic_cast<const TZFBaseArchiver*>(Component))
            if (const String Archive = Archiver->ArchiveFileForMessages(); !Archive.empty())
                Text += L" (archive \"" + Archive + L"\")";
    if (Component && !Component->Name().empty())
        Text = Format(L"%s: %s", {Component->Name(), Text});
    String Code = Format(L"%5d", {NativeErr});
    for (wchar_t& Ch : Code)
        if (Ch == L' ')
            Ch = L'0';
    return Text + L" - Native error: " + Code;
}

EZFException::EZFException(int32_t NativeErr, TComponent* Component)
    : Exception(BuildMessage(NativeErr, Component, nullptr)), ErrorCode(MessageIndexOf(NativeErr)),
      NativeError(NativeErr)
{
}

EZFException::EZFException(int32_t NativeErr, TComponent* Component, std::initializer_list<TVarRec> Args)
    : Exception(BuildMessage(NativeErr, Component, &Args)), ErrorCode(MessageIndexOf(NativeErr)),
      NativeError(NativeErr)
{
}
