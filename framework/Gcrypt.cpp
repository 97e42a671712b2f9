#include "framework/Gcrypt.h"

#include <gcrypt.h>

#include <cstdio>
#include <mutex>

#include "framework/Exceptions.h"

namespace {

// The oldest library version whose interfaces the program uses.
constexpr char RequiredVersion[] = "1.8.0";

// The library logs notes of its own; a GUI program has no console for them and a test's output must stay
// clean. Warnings and errors still reach stderr, where a developer
// running a tool sees them.
void LogHandler(void*, int Level, const char* Format, va_list Args)
{
    if (Level < GCRY_LOG_WARN)
        return;
    vfprintf(stderr, Format, Args);
}

} // namespace

void EnsureGcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_set_log_handler(LogHandler, nullptr);
        if (!gcry_check_version(RequiredVersion))
            throw Exception(L"The cryptography library is older than version 1.8.0");
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}
