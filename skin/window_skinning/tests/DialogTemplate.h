#pragma once
// An in-memory dialog template for the dialog skinning tests: a captioned pop-up (with an extended style
// when asked) and the controls added to it, made into a modeless dialog.

#include <windows.h>

#include <vector>

// An in-memory dialog template: a captioned pop-up with the controls added to it.
class TDialogTemplate {
public:
    TDialogTemplate(DWORD Style, const wchar_t* Caption, DWORD ExStyle = 0)
    {
        Words.resize(sizeof(DLGTEMPLATE) / 2);
        auto* t = reinterpret_cast<DLGTEMPLATE*>(Words.data());
        t->style = Style | DS_SETFONT;
        t->dwExtendedStyle = ExStyle;
        t->cx = 200;
        t->cy = 120;
        Word(0); // menu
        Word(0); // class
        Text(Caption);
        Word(8);
        Text(L"MS Shell Dlg");
    }
    // ClassAtom: 0x80 button, 0x81 edit, 0x82 static; or a class name.
    void Add(WORD ClassAtom, const wchar_t* ClassName, const wchar_t* Text_, DWORD Style, short X, short Y,
             short W, short H, WORD Id)
    {
        Align();
        const size_t at = Words.size();
        Words.resize(at + sizeof(DLGITEMTEMPLATE) / 2);
        auto* i = reinterpret_cast<DLGITEMTEMPLATE*>(Words.data() + at);
        i->style = Style | WS_CHILD | WS_VISIBLE;
        i->x = X, i->y = Y, i->cx = W, i->cy = H, i->id = Id;
        if (ClassName) {
            Text(ClassName);
        } else {
            Word(0xFFFF);
            Word(ClassAtom);
        }
        Text(Text_);
        Word(0);
        reinterpret_cast<DLGTEMPLATE*>(Words.data())->cdit++;
    }
    DLGTEMPLATE* Data() { return reinterpret_cast<DLGTEMPLATE*>(Words.data()); }
    HWND Create(DLGPROC Proc = &Quiet)
    {
        return CreateDialogIndirectParamW(nullptr, reinterpret_cast<DLGTEMPLATE*>(Words.data()), nullptr,
                                          Proc, 0);
    }
    static INT_PTR CALLBACK Quiet(HWND, UINT Msg, WPARAM, LPARAM) { return Msg == WM_INITDIALOG; }

private:
    void Word(WORD W) { Words.push_back(W); }
    void Text(const wchar_t* S)
    {
        for (; *S; ++S)
            Word(WORD(*S));
        Word(0);
    }
    void Align()
    {
        if (Words.size() % 2)
            Word(0);
    }
    std::vector<WORD> Words;
};
