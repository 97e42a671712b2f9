#pragma once
// Where a tree prints to: pages of a known size with a canvas, opened, advanced and closed. The system
// printer implements it over a printer device context; tests give a picture instead.

#include <memory>

#include "framework/Graphics.h"

class TTreePrinter {
public:
    virtual ~TTreePrinter() = default;
    // The printable page in device pixels.
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    virtual TCanvas* Canvas() = 0;
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
};

// A printer of the system, by name (empty: the default printer). Raises EInvalidOperation when the
// printer cannot be opened.
class TSystemPrinter : public TTreePrinter {
public:
    explicit TSystemPrinter(const String& PrinterName = L"", const String& Title = L"Tree");
    ~TSystemPrinter() override;
    TSystemPrinter(const TSystemPrinter&) = delete;
    TSystemPrinter& operator=(const TSystemPrinter&) = delete;
    int PageWidth() override;
    int PageHeight() override;
    TCanvas* Canvas() override { return &FCanvas; }
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;

private:
    HDC FDC = nullptr;
    TCanvas FCanvas;
    String FTitle;
    bool FPrinting = false;
};
