/* The floor of adding a tree of files to a new archive under Wine, for bench/zip_compare.sh: every file read
 * by plain system calls a megabyte at a time, its CRC-32 taken and its bytes deflated by one compressor kept
 * for all files (reset between them), written behind its local header with one write where it fits; then
 * the central directory. Only what the format demands: no options, no events, no Zip64, no checks.
 * Usage: zip_floor.exe <zip> <level> <folder> */

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <zlib.h>

/* Walks a folder tree and turns each file it finds into one deflated ZIP entry, then ends the
   archive with the directory gathered on the way. AddTree calls AddFile for one file at a time, so
   the compressor and the In and Out buffers can be shared through file-level variables. ArchivePos
   is where the next entry starts, and Dir grows in memory by one record per entry. wmain has to
   open the archive, set up the compressor and size the buffers before the walk, and writes Dir and
   the end record after it. */
enum { PieceSize = 1 << 20, LocalHeadSize = 30, CentralHeadSize = 46, MaxName = 4096 };

static HANDLE Archive;
static uint64_t ArchivePos;
static z_stream Z;
static int Level;
static uint8_t *In, *Out;
static size_t OutCap;
static uint8_t* Dir;
static size_t DirLen, DirCap;
static unsigned Entries;

/* ZIP fields are little-endian whatever their alignment, so values are stored byte by byte: 0x0800
   becomes 00 08. Bits above the sixteenth are dropped. */
static void Put16(uint8_t* P, unsigned V)
{
    P[0] = (uint8_t)V, P[1] = (uint8_t)(V >> 8);
}
static void Put32(uint8_t* P, uint32_t V)
{
    Put16(P, V & 0xFFFF), Put16(P + 2, V >> 16);
}

/* Does not return: callers carry on without a check of their own, and the open handles and buffers
   are left to process exit. */
static void Fail(const char* What)
{
    fprintf(stderr, "zip_floor: %s\n", What);
    exit(3);
}

/* The OVERLAPPED structure only carries the position here. The archive is opened without
   FILE_FLAG_OVERLAPPED, so the write is finished on return, and a header can be filled in behind
   data already written. ArchivePos is left for the caller to advance. */
static void WriteAt(const void* Data, size_t Size, uint64_t At)
{
    OVERLAPPED O = {0};
    DWORD Done = 0;
    O.Offset = (DWORD)At, O.OffsetHigh = (DWORD)(At >> 32);
    if (!WriteFile(Archive, Data, (DWORD)Size, &Done, &O) || Done != Size)
        Fail("write");
}

static void AddFile(const wchar_t* Path, const char* Name, size_t NameLen)
{
    HANDLE F = CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (F == INVALID_HANDLE_VALUE)
        Fail("open");
    /* Kept because ArchivePos moves on with every flush, while the late header and the directory
       record both need the entry's beginning. */
    const uint64_t Start = ArchivePos;
    size_t Used =
        LocalHeadSize + NameLen; /* the header goes in front of the first output, filled in at the end */
    uint32_t Crc = (uint32_t)crc32(0, NULL, 0);
    uint64_t Size = 0, Packed = 0;
    int Flushed = 0, Done = 0;
    deflateReset(&Z);
    while (!Done) {
        DWORD Got = 0;
        if (!ReadFile(F, In, PieceSize, &Got, NULL))
            Fail("read");
        /* A short read marks the end of the file. A file of exactly 1 MiB therefore takes a second
           read of 0 bytes, and an empty file still passes once through deflate to get a valid,
           finished stream. */
        Done = Got < PieceSize;
        Crc = (uint32_t)crc32(Crc, In, Got);
        Size += Got;
        Z.next_in = In, Z.avail_in = Got;
        int Rc;
        do {
            /* The first flush also writes out the space held for header and name, with whatever it
               contains. Flushed records that both must be written over it later. */
            if (Used == OutCap) {
                WriteAt(Out, Used, ArchivePos);
                ArchivePos += Used;
                Flushed = 1;
                Used = 0;
            }
            Z.next_out = Out + Used, Z.avail_out = (uInt)(OutCap - Used);
            Rc = deflate(&Z, Done ? Z_FINISH : Z_NO_FLUSH);
            if (Rc < 0 && Rc != Z_BUF_ERROR)
                Fail("deflate");
            /* Counts only what this call produced, so it has to come before Used is moved on. */
            Packed += (OutCap - Used) - Z.avail_out;
            Used = OutCap - Z.avail_out;
        } while (Z.avail_out == 0 || (Done && Rc != Z_STREAM_END));
    }
    CloseHandle(F);

    /* CRC and sizes are known only now. An entry still wholly in Out gets its header there and
       goes out in one write; a flushed one has its tail written first, then header and name at
       Start. */
    uint8_t H[LocalHeadSize];
    memset(H, 0, sizeof(H));
    Put32(H, 0x04034B50);
    Put16(H + 4, 20);
    Put16(H + 6, 0x0800);
    Put16(H + 8, 8);
    Put32(H + 14, Crc);
    Put32(H + 18, (uint32_t)Packed);
    Put32(H + 22, (uint32_t)Size);
    Put16(H + 26, (unsigned)NameLen);
    if (Flushed) {
        WriteAt(Out, Used, ArchivePos);
        ArchivePos += Used;
        WriteAt(H, LocalHeadSize, Start);
    } else {
        memcpy(Out, H, LocalHeadSize);
        memcpy(Out + LocalHeadSize, Name, NameLen);
        WriteAt(Out, Used, ArchivePos);
        ArchivePos += Used;
    }
    if (Flushed)
        WriteAt(Name, NameLen, Start + LocalHeadSize);

    if (DirLen + CentralHeadSize + NameLen > DirCap) {
        DirCap = (DirCap + CentralHeadSize + NameLen) * 2;
        Dir = realloc(Dir, DirCap);
    }
    uint8_t* C = Dir + DirLen;
    memset(C, 0, CentralHeadSize);
    Put32(C, 0x02014B50);
    Put16(C + 4, 20);
    /* From the version needed to the extra length, both kinds of header have the same 26 bytes of
       fields, at offset 4 in the local one and 6 in the central one. */
    memcpy(C + 6, H + 4, 26);
    Put32(C + 38, FILE_ATTRIBUTE_ARCHIVE);
    Put32(C + 42, (uint32_t)Start);
    memcpy(C + CentralHeadSize, Name, NameLen);
    DirLen += CentralHeadSize + NameLen;
    ++Entries;
}

/* Folders are walked with a stack of paths, not by recursion. */
static void AddTree(const wchar_t* Root)
{
    size_t RootLen = wcslen(Root);
    wchar_t **Stack = malloc(sizeof(wchar_t*)), *Path = malloc(MaxName * sizeof(wchar_t));
    size_t Depth = 1, Cap = 1;
    Stack[0] = _wcsdup(L"");
    char Name[MaxName * 3];
    while (Depth) {
        /* The slot is free as soon as the path is popped, so subfolders found below may reuse it;
           Rel itself lives until its folder is done. Rel is empty for the root and otherwise ends
           in a backslash. */
        wchar_t* Rel = Stack[--Depth];
        WIN32_FIND_DATAW D;
        swprintf(Path, MaxName, L"%ls%ls*", Root, Rel);
        HANDLE Find = FindFirstFileW(Path, &D);
        if (Find != INVALID_HANDLE_VALUE) {
            do {
                if (!wcscmp(D.cFileName, L".") || !wcscmp(D.cFileName, L".."))
                    continue;
                swprintf(Path, MaxName, L"%ls%ls%ls", Root, Rel, D.cFileName);
                if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    if (Depth == Cap)
                        Stack = realloc(Stack, (Cap *= 2) * sizeof(wchar_t*));
                    Stack[Depth] = malloc(MaxName * sizeof(wchar_t));
                    swprintf(Stack[Depth++], MaxName, L"%ls%ls\\", Rel, D.cFileName);
                    continue;
                }
                int N =
                    WideCharToMultiByte(CP_UTF8, 0, Path + RootLen, -1, Name, sizeof(Name), NULL, NULL) - 1;
                for (int I = 0; I < N; ++I)
                    if (Name[I] == '\\')
                        Name[I] = '/';
                AddFile(Path, Name, (size_t)N);
            } while (FindNextFileW(Find, &D));
            FindClose(Find);
        }
        free(Rel);
    }
    free(Stack);
    free(Path);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    Level = _wtoi(argv[2]);
    wchar_t Root[MaxName];
    /* The walk joins root, folder and name without separators, so the root must end in a
       backslash. */
    swprintf(Root, MaxName, L"%ls%ls", argv[3], argv[3][wcslen(argv[3]) - 1] == L'\\' ? L"" : L"\\");
    Archive = CreateFileW(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (Archive == INVALID_HANDLE_VALUE)
        Fail("create");
    /* Negative window bits give raw deflate data without zlib's header and checksum, as ZIP
       entries require. */
    if (deflateInit2(&Z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail("deflateInit2");
    /* Room for one piece at its worst compression plus the header and the longest name, so a file
       shorter than a piece is never flushed early. */
    OutCap = deflateBound(&Z, PieceSize) + LocalHeadSize + MaxName * 3;
    In = malloc(PieceSize);
    Out = malloc(OutCap);
    AddTree(Root);
    uint8_t End[22];
    memset(End, 0, sizeof(End));
    Put32(End, 0x06054B50);
    Put16(End + 8, Entries);
    Put16(End + 10, Entries);
    Put32(End + 12, (uint32_t)DirLen);
    /* ArchivePos still points just past the last entry, which is where the directory is written
       next. */
    Put32(End + 16, (uint32_t)ArchivePos);
    WriteAt(Dir, DirLen, ArchivePos);
    WriteAt(End, sizeof(End), ArchivePos + DirLen);
    deflateEnd(&Z);
    CloseHandle(Archive);
    return 0;
}
