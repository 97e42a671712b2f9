// The bug report's archive over the zip archiver: the one place that knows how the report calls it.
#include "framework/Files.h"
#include "framework/Streams.h"
#include "service_link/uLogThread.h"
#include "zip/ZFArchiver.h"

namespace {

class TZipLogArchive : public TLogArchive {
public:
    TZipLogArchive() : FZip(nullptr) {}
    void Open(const String& FileName) override
    {
        FZip.FileName = FileName;
        FZip.BaseDir = String();
        FZip.OpenArchive(FileExists(FileName) ? fmOpenReadWrite : fmCreate);
    }
    void AddFromStream(const String& Name, TStream& Data) override
    {
        FZip.AddFromStream(Name, Data, true, 0, 0, 0x20, 0);
    }
    void Close() override { FZip.CloseArchive(); }

private:
    TZipArchiver FZip;
};

} // namespace

std::unique_ptr<TLogArchive> CreateZipLogArchive()
{
    return std::make_unique<TZipLogArchive>();
}
