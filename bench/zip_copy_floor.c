/* The floor of updating an archive file under Wine, for bench/zip_syscalls.sh: what any update that never
 * writes the archive in place must do at least. The file is copied once beside itself by plain sequential
 * calls a megabyte at a time, flushed to the disk, and renamed over the old one. Nothing else: no entries
 * looked at, no checks, no events.
 * Usage: zip_copy_floor.exe <archive> <copy beside it> */

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

enum { PieceSize = 1 << 20 };

static int Fail(const char* What)
{
    fprintf(stderr, "zip_copy_floor: %s (%lu)\n", What, GetLastError());
    return 3;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    HANDLE In = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (In == INVALID_HANDLE_VALUE)
        return Fail("open");
    HANDLE Out = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (Out == INVALID_HANDLE_VALUE)
        return Fail("create");
    char* Piece = malloc(PieceSize);
    for (;;) {
        DWORD Got = 0, Put = 0;
        if (!ReadFile(In, Piece, PieceSize, &Got, NULL))
            return Fail("read");
        if (Got == 0)
            break;
        if (!WriteFile(Out, Piece, Got, &Put, NULL) || Put != Got)
            return Fail("write");
    }
    if (!FlushFileBuffers(Out))
        return Fail("flush");
    CloseHandle(Out);
    CloseHandle(In);
    if (!MoveFileExW(argv[2], argv[1], MOVEFILE_REPLACE_EXISTING))
        return Fail("rename");
    free(Piece);
    return 0;
}
