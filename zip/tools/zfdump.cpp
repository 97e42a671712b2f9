// Lists the central directory of a zip archive, one entry per line, for the interoperability test:
// name|method|crc|compressed|uncompressed|local header offset|flags|extra field IDs
// The last line is "comment|<archive comment>|entries|<count>".

#include <cstdio>
#include <vector>

#include "framework/Streams.h"
#include "zip/ZFZipFormat.h"

namespace {

// Writes by length, so a null byte inside an archive comment does not cut the line short.
void Print(const std::string& Line)
{
    std::fwrite(Line.data(), 1, Line.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

// Returns 0 after a full listing, 1 on an exception, 2 without an argument, 3 without an end
// record and 4 when the Zip64 locator leads to something else. Entries are printed as they are
// read, so a late failure can follow partial output.
int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    try {
        TFileStream F(argv[1], fmOpenRead | fmShareDenyNone);
        int64_t Size = F.GetSize();
        // The end record has 22 fixed bytes and a comment of at most 65535, so it must start
        // within this tail.
        int64_t Tail = std::min<int64_t>(Size, 65535 + 22);
        std::vector<uint8_t> Buf(static_cast<size_t>(Tail));
        F.SetPosition(Size - Tail);
        F.ReadBuffer(Buf.data(), int32_t(Tail));
        int64_t EndPos = -1;
        // Searches backwards, so the signature nearest the end of the file wins. In a 100-byte
        // archive without a comment, the first try at 78 hits. Below 22 bytes the start is
        // negative and the loop never runs.
        for (int64_t I = Tail - 22; I >= 0; --I)
            if (Buf[size_t(I)] == 'P' && Buf[size_t(I) + 1] == 'K' && Buf[size_t(I) + 2] == 5 &&
                Buf[size_t(I) + 3] == 6) {
                EndPos = Size - Tail + I;
                break;
            }
        if (EndPos < 0)
            return 3;
        TZFZipCentralDirEnd End;
        F.SetPosition(EndPos);
        F.ReadBuffer(&End, sizeof(End));
        RawByteString Comment(End.commentLength, '\0');
        if (End.commentLength)
            F.ReadBuffer(Comment.data(), End.commentLength);
        uint64_t Count = End.entriesCentralDir, Start = End.offsetStartDir;
        // A Zip64 locator takes the 20 bytes directly before the end record. If its signature is
        // there, the 64-bit count and start replace the classic ones.
        if (EndPos >= 20) {
            TZFZip64CentralDirEndLocator Locator;
            F.SetPosition(EndPos - 20);
            F.ReadBuffer(&Locator, sizeof(Locator));
            if (Locator.signature == Zip64CentralDirEndLocatorSignature) {
                TZFZip64CentralDirEnd End64;
                F.SetPosition(int64_t(Locator.offsetStartDirEnd));
                F.ReadBuffer(&End64, sizeof(End64));
                if (End64.signature != Zip64CentralDirEndSignature)
                    return 4;
                Count = End64.entriesCentralDir;
                Start = End64.offsetStartDir;
            }
        }
        F.SetPosition(int64_t(Start));
        for (uint64_t I = 0; I < Count; ++I) {
            TDirItem Item;
            ReadCentralRecord(F, Item, false);
            const TZFZipCentralDir& CD = Item.CentralDir;
            char Num[200];
            // Sizes and offset come from Zip64ExtInfo because the 32-bit fields of a large entry
            // hold only markers.
            std::snprintf(Num, sizeof(Num), "|%u|%08x|%llu|%llu|%llu|%u|", CD.compMethod, CD.crc32,
                          (unsigned long long)Item.Zip64ExtInfo.compSize,
                          (unsigned long long)Item.Zip64ExtInfo.uncompSize,
                          (unsigned long long)Item.Zip64ExtInfo.relOffsetLH, CD.genPurposeFlag);
            std::string Line = WideToUtf8(Item.Name) + Num;
            // Each ID ends with a comma, the last one too: 0x0001 and 0x1234 give "0001,1234,".
            for (const TZFExtraFieldDataBlock& B : Item.ExtraFields) {
                std::snprintf(Num, sizeof(Num), "%04x,", B.headerID);
                Line += Num;
            }
            Print(Line);
        }
        Print("comment|" + Comment + "|entries|" + std::to_string(Count));
        return 0;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
}
