#pragma once
// The tree view's clipboard formats and the COM objects it hands to the clipboard and to drag and drop:
// the process-wide registry of formats with priorities, a tree's list of the formats it offers, the data
// object that renders a tree's nodes only when a consumer asks, and its format enumerator.

#include <windows.h>

#include <objidl.h>

#include <atomic>
#include <memory>
#include <vector>

#include "framework/StringList.h"

class TBaseDataTree;

using TFormatEtcArray = std::vector<FORMATETC>;

// A tree class as the format registry knows it: a format registered for a class is offered by every tree
// of that class or of a class derived from it.
struct TDataTreeClass {
    const wchar_t* Name;
    bool (*IsInstance)(const TBaseDataTree* Tree);
};
template <class T> const TDataTreeClass* TreeClassOf(const wchar_t* Name)
{
    static const TDataTreeClass Class{
        Name, [](const TBaseDataTree* Tree) -> bool { return dynamic_cast<const T*>(Tree); }};
    return &Class;
}
const TDataTreeClass* BaseTreeClass();   // every tree
const TDataTreeClass* StringTreeClass(); // trees with text

struct TClipboardFormatListEntry {
    String Description;
    const TDataTreeClass* TreeClass;
    uint32_t Priority;
    FORMATETC FormatEtc;
};

class TClipboardFormats;

// The process's formats, kept sorted by priority (lower first).
class TClipboardFormatList {
public:
    void Add(const String& FormatString, const TDataTreeClass* AClass, uint32_t Priority,
             const FORMATETC& AFormatEtc);
    void Clear() { FList.clear(); }
    // The formats Tree's class offers, in priority order; only those named in AllowedFormats when given.
    void EnumerateFormats(const TBaseDataTree* Tree, TFormatEtcArray& Formats,
                          const TClipboardFormats* AllowedFormats = nullptr) const;
    void EnumerateFormats(const TBaseDataTree* Tree, TStrings& Formats) const;
    const TClipboardFormatListEntry* FindFormat(const String& FormatString) const;
    const TDataTreeClass* FindFormat(const String& FormatString, CLIPFORMAT& Fmt) const;
    const TDataTreeClass* FindFormat(CLIPFORMAT Fmt, String& Description) const;
    size_t Count() const { return FList.size(); }

private:
    std::vector<std::unique_ptr<TClipboardFormatListEntry>> FList;
};

// The registry, filled with the tree's own formats on first use.
TClipboardFormatList& ClipboardFormatRegistry();

// Ids of the tree's formats (registered with the system on the registry's first use).
struct TTreeClipboardFormats {
    CLIPFORMAT TreeReference; // the source tree's process and address; never enumerated
    CLIPFORMAT TreeData;      // nodes in the tree stream's node records
    CLIPFORMAT Html, RtfNoObjects, Rtf, Csv;
};
const TTreeClipboardFormats& TreeClipboardFormats();

CLIPFORMAT RegisterTreeClipboardFormat(const String& Description, const TDataTreeClass* TreeClass,
                                       uint32_t Priority, DWORD tymed = TYMED_HGLOBAL,
                                       DVTARGETDEVICE* ptd = nullptr, DWORD dwAspect = DVASPECT_CONTENT,
                                       LONG lindex = -1);
void RegisterStandardTreeFormat(CLIPFORMAT Format, const TDataTreeClass* TreeClass, uint32_t Priority);

// A tree's formats by name: sorted, without duplicates, and only names its class may offer.
class TClipboardFormats : public TStringList {
public:
    explicit TClipboardFormats(TBaseDataTree* AOwner);
    TBaseDataTree* Owner() const { return FOwner; }
    // -1 (and nothing added) for a name the registry does not know or the owner's class may not offer.
    int Add(const String& S) override;
    void Insert(int Index, const String& S) override;

private:
    bool Acceptable(const String& S) const;
    TBaseDataTree* FOwner;
};

// A weak reference to a tree: it answers the tree only while that very tree is alive in this process.
class TTreeLink {
public:
    TTreeLink() = default;
    explicit TTreeLink(TBaseDataTree* Tree);
    TBaseDataTree* Get() const;

private:
    TBaseDataTree* FTree = nullptr;
    uint64_t FSerial = 0;
};
// Trees enter the live set when made and leave it when destroyed; a tree's serial never comes back.
uint64_t RegisterLiveTree(TBaseDataTree* Tree);
void UnregisterLiveTree(TBaseDataTree* Tree);
// The live tree whose address has these low 32 bits (the tree reference record holds no more), else nil.
TBaseDataTree* FindLiveTree(uint32_t AddressBits);

// The enumerator of a data object's formats.
class TEnumFormatEtc final : public IEnumFORMATETC {
public:
    TEnumFormatEtc(TBaseDataTree* Tree, const TFormatEtcArray& AFormatEtcArray);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, FORMATETC* elt, ULONG* pceltFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** Enum) override;

private:
    std::atomic<ULONG> FRefCount{1};
    TTreeLink FTree;
    TFormatEtcArray FFormatEtcArray;
    size_t FCurrentIndex = 0;
};

struct TInternalStgMedium {
    CLIPFORMAT Format;
    STGMEDIUM Medium;
};

// The data of a tree for the clipboard (the cut or copied nodes) or for a drag (the selection), rendered
// by the owning tree when asked. The owner is held weakly: once it is gone every request fails cleanly.
class TVTDataObject final : public IDataObject {
public:
    TVTDataObject(TBaseDataTree* AOwner, bool ForClipboard);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* FormatEtcIn, STGMEDIUM* Medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* FormatEtc, STGMEDIUM* Medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* FormatEtc) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* FormatEtc, FORMATETC* FormatEtcOut) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* FormatEtc, STGMEDIUM* Medium, BOOL DoRelease) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC** EnumFormatEtc) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* FormatEtc, DWORD advf, IAdviseSink* advSink,
                                      DWORD* dwConnection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** enumAdvise) override;

    TBaseDataTree* Owner() const { return FOwner.Get(); }
    bool ForClipboard() const { return FForClipboard; }

private:
    ~TVTDataObject();
    int FindFormatEtc(const FORMATETC& Test) const;
    STGMEDIUM* FindInternalStgMedium(CLIPFORMAT Format);
    HRESULT HGlobalClone(HGLOBAL Source, HGLOBAL& Result);
    HRESULT StgMediumIncRef(const STGMEDIUM& InStg, STGMEDIUM& OutStg, bool CopyInMedium);

    std::atomic<ULONG> FRefCount{1};
    TTreeLink FOwner;
    bool FForClipboard;
    TFormatEtcArray FFormatEtcArray;
    std::vector<TInternalStgMedium> FInternalStgMediumArray;
    IDataAdviseHolder* FAdviseHolder = nullptr;
};

// A read-only stream over a block of memory it does not own (the tree data in a clipboard medium).
class TOLEMemoryStream : public TStream {
public:
    TOLEMemoryStream(const void* Data, size_t Size) : FData(static_cast<const uint8_t*>(Data)), FSize(Size) {}
    int32_t Read(void* Buffer, int32_t Count) override;
    // Raises EStreamError "Can't write to a read-only resource stream".
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return int64_t(FSize); }

private:
    const uint8_t* FData;
    size_t FSize;
    int64_t FPosition = 0;
};

// A stream over an IStream (tree data handed over as a stream).
class TIStreamAdapter : public TStream {
public:
    explicit TIStreamAdapter(IStream* Stream) : FStream(Stream) {}
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

private:
    IStream* FStream;
};
