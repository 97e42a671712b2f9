/*
 * Prints through a device context that the constructor opens and lends to the canvas until
 * destruction. BeginDoc opens the document and its first page, NewPage closes one page and starts
 * the next, and EndDoc closes the last page with the document, so drawing belongs between these
 * calls.
 */
#include "treeview/TreePrinter.h"

#include <vector>

#include <winspool.h>

TSystemPrinter::TSystemPrinter(const String& PrinterName, const String& Title) : FTitle(Title)
{
    String name = PrinterName;
    if (name.empty()) {
        DWORD size = 0;
        // The first call only reports the needed length, terminator included. Zero leaves name
        // empty, which ends in the exception below.
        GetDefaultPrinterW(nullptr, &size);
        std::vector<wchar_t> buffer(size ? size : 1);
        if (size && GetDefaultPrinterW(buffer.data(), &size))
            name = buffer.data();
    }
    if (!name.empty())
        FDC = CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr);
    if (!FDC)
        throw EInvalidOperation(L"Printer selected is not valid");
    FCanvas.SetHandle(FDC);
}

TSystemPrinter::~TSystemPrinter()
{
    if (FPrinting)
        AbortDoc(FDC);
    FCanvas.SetHandle(nullptr);
    DeleteDC(FDC);
}

int TSystemPrinter::PageWidth()
{
    return GetDeviceCaps(FDC, HORZRES);
}

int TSystemPrinter::PageHeight()
{
    return GetDeviceCaps(FDC, VERTRES);
}

void TSystemPrinter::BeginDoc()
{
    DOCINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszDocName = FTitle.c_str();
    if (StartDocW(FDC, &info) <= 0 || StartPage(FDC) <= 0)
        throw EInvalidOperation(L"Printing could not be started");
    FPrinting = true;
}

void TSystemPrinter::NewPage()
{
    EndPage(FDC);
    StartPage(FDC);
}

void TSystemPrinter::EndDoc()
{
    EndPage(FDC);
    ::EndDoc(FDC);
    FPrinting = false;
}
