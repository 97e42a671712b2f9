// The message dialog (driven by a timer inside its own modal loop) and property access by name.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/TypInfo.h"

namespace {

// Clicks the dialog button with that caption once the modal loop runs.
struct TButtonPresser {
    String Caption;
    TTimer Timer{nullptr};
    // The timer's handler captures this, so the presser has to stay where it was built for as long
    // as the timer can fire.
    explicit TButtonPresser(const String& ACaption) : Caption(ACaption)
    {
        Timer.SetInterval(20);
        // MessageDlg blocks its caller, so the click has to come from a timer tick handled inside
        // the modal loop. A tick that finds no matching button does nothing, and the next one, 20
        // ms later, looks again.
        Timer.SetOnTimer([this](TObject*) {
            HWND dialog = GetActiveWindow();
            // The match is on the window text, so Caption must include the ampersand, as in "&No".
            HWND button = FindWindowExW(dialog, nullptr, L"TButton", Caption.c_str());
            if (button) {
                // Stopped before the click because SendMessageW returns only once the click is
                // handled; no later tick can then press a second time.
                Timer.SetEnabled(false);
                SendMessageW(button, BM_CLICK, 0, 0);
            }
        });
    }
};

} // namespace

TEST(MessageDialog, ReturnsTheModalResultOfThePressedButton)
{
    const struct {
        TMsgDlgButtons Buttons;
        const wchar_t* Press;
        int Expected;
    } cases[] = {
        {mbYesNo, L"&No", mrNo},
        {mbYes | mbNo | mbYesToAll | mbNoToAll, L"Yes to &All", mrYesToAll},
        {mbOKCancel, L"Cancel", mrCancel},
    };
    for (const auto& c : cases) {
        // Built before MessageDlg, which does not return until a button is pressed; each case gets
        // its own timer.
        TButtonPresser presser(c.Press);
        EXPECT_EQ(MessageDlg(L"Replace the file?", mtConfirmation, c.Buttons), c.Expected)
            << WideToUtf8(c.Press);
    }
}

TEST(MessageDialog, HasOneButtonPerFlagAndTheMessage)
{
    // The form is only inspected, never shown modally, so no presser is needed; the test owns it
    // and frees it.
    std::unique_ptr<TForm> form(CreateMessageDialog(L"Disk full", mtError, mbAbortRetryIgnore));
    std::vector<String> captions;
    bool messageFound = false;
    for (int i = 0; i < form->ControlCount(); ++i) {
        if (auto* b = dynamic_cast<TButton*>(form->Controls(i)))
            captions.push_back(b->Caption());
        if (auto* l = dynamic_cast<TLabel*>(form->Controls(i)))
            messageFound = l->Caption() == L"Disk full";
    }
    // Vector equality checks the order of the buttons as well as their number.
    EXPECT_EQ(captions, (std::vector<String>{L"&Abort", L"&Retry", L"&Ignore"}));
    EXPECT_TRUE(messageFound);
    EXPECT_EQ(form->Caption(), L"Error");
}

TEST(PropertyAccess, ReadsAndWritesPublishedPropertiesByName)
{
    TPanel panel(nullptr);
    TPopupMenu popup(nullptr);
    panel.SetPopupMenu(&popup);
    // Lower case on purpose: the lookup ignores case, as "Color" below names the same property.
    EXPECT_TRUE(IsPublishedProp(&panel, L"color"));
    EXPECT_FALSE(IsPublishedProp(&panel, L"NoSuchThing"));
    SetOrdProp(&panel, L"Color", clRed);
    EXPECT_EQ(panel.Color(), clRed);
    EXPECT_EQ(GetOrdProp(&panel, L"Width"), panel.Width());
    SetStrProp(&panel, L"Caption", L"hello");
    EXPECT_EQ(panel.Caption(), L"hello");
    EXPECT_EQ(GetObjectProp(&panel, L"Font"), panel.Font());
    EXPECT_EQ(GetObjectProp(&panel, L"PopupMenu"), &popup);
    // Caption exists but holds a string, so reading it as an ordinal raises the same error as an
    // unknown name.
    EXPECT_THROW(GetOrdProp(&panel, L"Caption"), EPropertyError);
    EXPECT_THROW(GetOrdProp(&panel, L"Missing"), EPropertyError);
    // A null object answers false instead of raising.
    EXPECT_FALSE(IsPublishedProp(nullptr, L"Color"));
}

TEST(PropertyAccess, SetsTravelAsElementNames)
{
    TPanel panel(nullptr);
    EXPECT_EQ(GetSetProp(&panel, L"Anchors"), L"akLeft,akTop");
    // Input may have spaces after commas, and brackets as below, though the text read back above
    // has neither.
    SetSetProp(&panel, L"Anchors", L"akTop, akRight");
    EXPECT_EQ(panel.Anchors(), TAnchors(akTop | akRight));
    SetSetProp(&panel, L"Anchors", L"[akBottom]");
    EXPECT_EQ(panel.Anchors(), TAnchors(akBottom));
    EXPECT_THROW(SetSetProp(&panel, L"Anchors", L"akNowhere"), EPropertyError);
    // The failed write left the earlier value, akBottom, in place.
    EXPECT_EQ(panel.Anchors(), TAnchors(akBottom));
}

TEST(PropertyAccess, RegisteredPropertyOfADerivedClassWins)
{
    struct TSpecial : TLabel {
        using TLabel::TLabel;
        // Kept apart from the inherited width, so the test can tell which setter ran.
        int Special = 0;
    };
    RegisterOrdProperty<TSpecial>(
        L"Width", tkInteger, [](TSpecial* S) { return int64_t(S->Special); },
        [](TSpecial* S, int64_t V) { S->Special = int(V); });
    TSpecial special(nullptr);
    TLabel plain(nullptr);
    // The 7 lands in Special through the registered setter, while the plain label below still
    // takes 33 as its real width.
    SetOrdProp(&special, L"Width", 7);
    EXPECT_EQ(special.Special, 7);
    SetOrdProp(&plain, L"Width", 33);
    EXPECT_EQ(plain.Width(), 33);
}
