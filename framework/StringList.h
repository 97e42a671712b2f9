#pragma once
// TStrings, the abstract list of text lines with an object per line, and TStringList, the list that
// stores them: sorting, duplicates, name=value lines, text and delimited forms, files in several
// encodings, and change events. An index outside the list raises EListError
// "List index out of bounds (N)".

#include <functional>
#include <vector>

#include "framework/Component.h"
#include "framework/Streams.h"

// Text encodings of files. Default is the system's ANSI code page.
enum class TEncoding { Default, UTF8, Unicode, BigEndianUnicode };

class TStrings : public TPersistent {
public:
    virtual int Count() const = 0;
    virtual String Get(int Index) const = 0;
    // Replaces the text of a line, keeping its object.
    virtual void Put(int Index, const String& S);
    virtual TObject* Objects(int Index) const;
    virtual void PutObject(int Index, TObject* AObject);
    virtual void Insert(int Index, const String& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    String operator[](int Index) const { return Get(Index); }

    // Returns the index of the new line (in a sorted list, where it landed).
    virtual int Add(const String& S);
    int AddObject(const String& S, TObject* AObject);
    void Append(const String& S) { Add(S); }
    void InsertObject(int Index, const String& S, TObject* AObject);
    void AddStrings(const TStrings& Strings);
    virtual void Exchange(int Index1, int Index2);
    virtual void Move(int CurIndex, int NewIndex);
    bool Equals(const TStrings& Strings) const;

    // Lookups compare like the list does (case-insensitively unless a list says otherwise).
    virtual int IndexOf(const String& S) const;
    int IndexOfName(const String& Name) const;
    int IndexOfObject(TObject* AObject) const;

    // Lines of the form Name=Value (the separator is NameValueSeparator).
    String Names(int Index) const;
    String ValueFromIndex(int Index) const;
    void SetValueFromIndex(int Index, const String& Value);
    String Values(const String& Name) const;
    // Replaces the value of the first line named Name, or appends a line; an empty Value deletes the line.
    void SetValues(const String& Name, const String& Value);

    // Every line followed by CR LF. Setting splits at CR LF, CR or LF; a final line break adds no line.
    String Text() const;
    virtual void SetText(const String& Value);
    // Lines joined by Delimiter; lines with blanks, delimiters or quotes (any quote with StrictDelimiter)
    // are quoted, quotes inside doubled. Setting splits at Delimiter and, unless StrictDelimiter, at blanks.
    String DelimitedText() const;
    void SetDelimitedText(const String& Value);
    // DelimitedText with ',' and '"', not strict, whatever the list's own settings.
    String CommaText() const;
    void SetCommaText(const String& Value);
    wchar_t Delimiter = L',';
    wchar_t QuoteChar = L'"';
    wchar_t NameValueSeparator = L'=';
    bool StrictDelimiter = false;

    // Change notification is held back between the outermost BeginUpdate and EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Copies the lines and objects of another TStrings (and its delimiter settings).
    void Assign(TPersistent* Source) override;

    // Reading detects a byte-order mark (UTF-8, UTF-16 LE or BE); without one the bytes are taken in
    // Encoding (by default the ANSI code page). Encoding() then tells what was found.
    void LoadFromStream(TStream& Stream);
    void LoadFromStream(TStream& Stream, TEncoding AEncoding);
    void LoadFromFile(const String& FileName);
    void LoadFromFile(const String& FileName, TEncoding AEncoding);
    // Writing uses Encoding() unless one is given, with a byte-order mark when WriteBOM is set and the
    // encoding has one.
    void SaveToStream(TStream& Stream) const;
    void SaveToStream(TStream& Stream, TEncoding AEncoding) const;
    void SaveToFile(const String& FileName) const;
    void SaveToFile(const String& FileName, TEncoding AEncoding) const;
    TEncoding Encoding() const { return FEncoding; }
    bool WriteBOM = true;

protected:
    // Called with true when the first BeginUpdate starts a batch and with false when the last ends it.
    virtual void SetUpdateState(bool Updating) {}
    virtual int CompareStrings(const String& S1, const String& S2) const;
    void CheckIndex(int Index) const;
    TEncoding FEncoding = TEncoding::Default;

private:
    String QuoteIfNeeded(const String& S, wchar_t Delim, wchar_t Quote, bool Strict) const;
    void ParseDelimited(const String& Value, wchar_t Delim, wchar_t Quote, bool Strict);
    int FUpdateCount = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
using TStringListSortCompare = std::function<int(TStringList& List, int Index1, int Index2)>;

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    int Count() const override { return int(FList.size()); }
    String Get(int Index) const override;
    void Put(int Index, const String& S) override;
    TObject* Objects(int Index) const override;
    void PutObject(int Index, TObject* AObject) override;
    int Add(const String& S) override;
    void Insert(int Index, const String& S) override;
    void Delete(int Index) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    int IndexOf(const String& S) const override;

    // Binary search of a sorted list: true when S is there; Index is its position or where it would go.
    virtual bool Find(const String& S, int& Index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    // What Add does with a line a sorted list already holds: dupIgnore keeps one, dupError raises
    // EListError "String list does not allow duplicates", dupAccept adds it.
    TDuplicates Duplicates = dupIgnore;
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const String& S1, const String& S2) const override;
    virtual void Changed();
    virtual void Changing();
    void InsertItem(int Index, const String& S, TObject* AObject);

private:
    struct TStringItem {
        String FString;
        TObject* FObject = nullptr;
    };
    std::vector<TStringItem> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
};
