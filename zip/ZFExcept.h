#pragma once
// The zip archiver's own exception: which check failed (the native code) and which text the user sees
// (the message index), with the component's name in front and the native code at the end.

#include <cstdint>
#include <initializer_list>

#include "framework/Exceptions.h"

class TComponent;

// The cause of a failed system call in words the user can act on ("disk full"); Fallback when there is no
// code.
String DescribeSystemError(uint32_t Code, const String& Fallback);

class EZFException : public Exception {
public:
    EZFException(int32_t NativeErr, TComponent* Component);
    EZFException(int32_t NativeErr, TComponent* Component, std::initializer_list<TVarRec> Args);

    int32_t ErrorCode = 0;   // index into ZFErrorMessages
    int32_t NativeError = 0; // the check that failed

    // The message an exception with these arguments carries.
    static String BuildMessage(int32_t NativeErr, TComponent* Component,
                               const std::initializer_list<TVarRec>* Args);
    static int32_t MessageIndexOf(int32_t NativeErr);
};
