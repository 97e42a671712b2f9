#include "zip/ZFExcept.h"

#include "framework/Component.h"
#include "zip/ZFConst.h"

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
