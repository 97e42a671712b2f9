// The one entry into handler code on the roads beyond a control's messages: a form's OnDestroy, painting,
// a combo box's edit part, the application's OnMessage and a modal form's close query. Each handler frees
// its control or its form, raises, or does its ordinary work, on both heaps.

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

#include <windows.h>

#include "framework/ComCtrls.h"
#include "framework/ComCtrlsBars.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/FreedInEvent.h"

using namespace freedinevent;

// The framework's events can be set, tested and copied by anyone, but called only through the entry.
static_assert(!std::is_invocable_v<const TNotifyEvent&, TObject*>);
static_assert(!std::is_invocable_v<const TMouseEvent&, TObject*, TMouseButton, TShiftState, int, int>);
static_assert(!std::is_invocable_v<const TKeyEvent&, TObject*, WORD&, TShiftState>);
static_assert(!std::is_invocable_v<const TCloseQueryEvent&, TObject*, bool&>);
static_assert(!std::is_invocable_v<const TMessageEvent&, MSG&, bool&>);
static_assert(!std::is_invocable_v<const TExceptionEvent&, TObject*, const Exception&>);
static_assert(!std::is_invocable_v<const TTabChangingEvent&, TObject*, bool&>);
static_assert(!std::is_invocable_v<const TDrawPanelEvent&, TStatusBar*, TStatusPanel*, const TRect&>);
static_assert(!std::is_invocable_v<const TMenuDrawItemEvent&, TObject*, TCanvas*, TRect, bool>);
static_assert(!std::is_invocable_v<const TMeasureItemEvent&, TWinControl*, int, int&>);
static_assert(std::is_assignable_v<TNotifyEvent&, void (*)(TObject*)>);
static_assert(std::is_copy_assignable_v<TKeyEvent>);

namespace {

// Counts OnException calls and reads the sender of each, as a common handler does (its class name for the
// log): a freed sender faults there.
class TExceptionLog {
public:
    TExceptionLog()
    {
        Application->OnException = [this](TObject* Sender, const Exception&) {
            ++Count;
            Senders.push_back(Sender);
            if (Sender)
                Names.push_back(Sender->ClassName());
        };
    }
    ~TExceptionLog() { Application->OnException = nullptr; }
    TExceptionLog(const TExceptionLog&) = delete;
    TExceptionLog& operator=(const TExceptionLog&) = delete;
    int Count = 0;
    std::vector<TObject*> Senders;
    std::vector<String> Names;
};

// Pumps until Done holds, a bounded number of rounds.
bool PumpUntil(const std::function<bool()>& Done)
{
    for (int i = 0; i < 400 && !Done(); ++i) {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return Done();
}

} // namespace

TEST(HandlerEntry, FormWhoseOnDestroyRaisesIsFreedByDeleteAndByRelease)
{
    OnBothHeaps([] {
        for (bool release : {false, true})
            for (bool raises : {false, true}) {
                SCOPED_TRACE(std::string(release ? "Release" : "delete") + (raises ? ", raising" : ""));
                TNewFaults faults;
                TExceptionLog log;
                auto* form = OffScreenForm();
                auto* button = new TButton(form);
                button->SetParent(form);
                button->SetBounds(10, 10, 80, 24);
                form->Show();
                Pump();
                int destroyed = 0;
                form->OnDestroy = [&destroyed, raises](TObject*) {
                    ++destroyed;
                    if (raises)
                        throw Exception(L"not now");
                };
                button->OnClick = [form, release](TObject*) {
                    if (release)
                        form->Release();
                    else
                        delete form;
                };
                TFreeWatch watch(form);
                // The button's own click message: posted mouse messages lose the click when a test beside
                // this one on the display takes the activation between the press and the release.
                PostMessageW(button->Handle(), BM_CLICK, 0, 0);
                EXPECT_TRUE(PumpUntil([&] { return watch.Gone(); })) << "the form is freed";
                EXPECT_EQ(destroyed, 1);
                ASSERT_EQ(log.Count, raises ? 1 : 0);
                // Deleted, the form is half gone when OnDestroy runs: no sender is named. Released, it is
                // whole.
                if (raises)
                    EXPECT_EQ(log.Senders[0], release ? static_cast<TObject*>(form) : nullptr);
                EXPECT_EQ(faults.Count(), 0);
                if (!watch.Gone())
                    delete form;
                Pump();
            }
    });
}

namespace {

enum class TPaintDoes { Ordinary, Raises, FreesControl, FreesForm };

const char* Name(TPaintDoes D)
{
    static const char* const names[] = {"paints", "raises", "frees its control", "frees its form"};
    return names[int(D)];
}

} // namespace

// A form and a panel, each with a label painted after its own OnPaint; the painter's OnPaint does its
// thing once. The paint ends (no update region left), nothing freed is touched, and a raise reaches
// OnException once, naming the painter.
TEST(HandlerEntry, OnPaintOfAFormOrAControlMayFreeEitherOrRaise)
{
    OnBothHeaps([] {
        for (bool formPaints : {false, true})
            for (TPaintDoes does : {TPaintDoes::Ordinary, TPaintDoes::Raises, TPaintDoes::FreesControl,
                                    TPaintDoes::FreesForm}) {
                SCOPED_TRACE(std::string(formPaints ? "form" : "panel") + " " + Name(does));
                TNewFaults faults;
                TExceptionLog log;
                auto* form = OffScreenForm();
                auto* panel = new TPanel(form);
                panel->SetParent(form);
                panel->SetBounds(10, 10, 200, 100);
                for (TWinControl* parent :
                     {static_cast<TWinControl*>(form), static_cast<TWinControl*>(panel)}) {
                    auto* label = new TLabel(form);
                    label->SetParent(parent);
                    label->SetBounds(4, parent == form ? 150 : 60, 80, 20);
                    label->SetCaption(L"Label");
                }
                form->Show();
                Pump();
                TWinControl* painter = formPaints ? static_cast<TWinControl*>(form) : panel;
                const HWND wnd = painter->Handle();
                TFreeWatch formWatch(form);
                TFreeWatch panelWatch(panel);
                int painted = 0;
                TNotifyEvent handler = [&painted, does, form, panel](TObject*) {
                    if (++painted > 1)
                        return;
                    switch (does) {
                    case TPaintDoes::Ordinary:
                        break;
                    case TPaintDoes::Raises:
                        throw Exception(L"no paint");
                    case TPaintDoes::FreesControl:
                        delete panel;
                        break;
                    case TPaintDoes::FreesForm:
                        delete form;
                        break;
                    }
                };
                if (formPaints)
                    form->OnPaint = handler;
                else
                    panel->OnPaint = handler;
                RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                Pump();
                EXPECT_GE(painted, 1);
                EXPECT_EQ(faults.Count(), 0);
                EXPECT_EQ(formWatch.Gone(), does == TPaintDoes::FreesForm);
                EXPECT_EQ(panelWatch.Gone(),
                          does == TPaintDoes::FreesForm || does == TPaintDoes::FreesControl);
                ASSERT_EQ(log.Count, does == TPaintDoes::Raises ? 1 : 0);
                if (does == TPaintDoes::Raises)
                    EXPECT_EQ(log.Senders[0], static_cast<TObject*>(painter));
                if (!formWatch.Gone() && !(does == TPaintDoes::FreesControl && !formPaints)) {
                    RECT r;
                    EXPECT_FALSE(GetUpdateRect(wnd, &r, FALSE)) << "the paint was ended";
                }
                if (!formWatch.Gone())
                    delete form;
                Pump();
            }
    });
}

// A key in a drop-down combo box's edit part whose OnKeyDown frees the box (or its form) and raises:
// OnException hears of it once, with no sender; one that only raises names the box; an edit beside it
// behaves the same.
TEST(HandlerEntry, KeyHandlerOfAComboBoxsEditPartThatFreesAndRaisesNamesNoSender)
{
    OnBothHeaps([] {
        for (bool combo : {true, false})
            for (int frees : {0, 1, 2}) { // nothing, the control, the form
                SCOPED_TRACE(std::string(combo ? "combo box" : "edit") + (frees == 0 ? ""
                                                                          : frees == 1
                                                                              ? " freeing itself"
                                                                              : " freeing its form"));
                TNewFaults faults;
                TExceptionLog log;
                auto* form = OffScreenForm();
                TWinControl* control = nullptr;
                if (combo)
                    control = static_cast<TWinControl*>(MakeCombo<TComboBox, csDropDown>(form));
                else
                    control = new TEdit(form);
                control->SetParent(form);
                control->SetBounds(10, 10, 120, 24);
                form->Show();
                Pump();
                TFreeWatch watch(control);
                int fired = 0;
                control->OnKeyDown = [&fired, frees, form, control](TObject*, WORD&, TShiftState) {
                    if (++fired > 1)
                        return;
                    if (frees == 1)
                        delete control;
                    else if (frees == 2)
                        delete form;
                    throw Exception(L"typed wrong");
                };
                control->SetFocus();
                for (int attempt = 0; attempt < 5 && fired == 0; ++attempt) {
                    PostKey(GetFocus(), 'A');
                    Pump();
                }
                EXPECT_EQ(fired, 1);
                ASSERT_EQ(log.Count, 1);
                EXPECT_EQ(log.Senders[0], frees == 0 ? static_cast<TObject*>(control) : nullptr);
                EXPECT_EQ(faults.Count(), 0);
                if (frees != 2)
                    delete form;
                Pump();
            }
    });
}

// Application->OnMessage that raises: OnException hears of it and the loop goes on, outside a modal form
// and inside one, which stays open until its own result closes it.
TEST(HandlerEntry, RaisingOnMessageReachesOnExceptionAndTheLoopGoesOn)
{
    const UINT probe = RegisterWindowMessageW(L"ZvHandlerEntryProbe");
    OnBothHeaps([probe] {
        for (bool modal : {false, true}) {
            SCOPED_TRACE(modal ? "inside a modal form" : "outside a modal form");
            TNewFaults faults;
            TExceptionLog log;
            int seen = 0;
            Application->OnMessage = [probe, &seen](MSG& Msg, bool&) {
                if (Msg.message == probe && ++seen == 1)
                    throw Exception(L"bad message");
            };
            auto* form = OffScreenForm(200, 100);
            if (!modal) {
                form->Show();
                PostMessageW(form->Handle(), probe, 0, 0);
                PostMessageW(form->Handle(), probe, 0, 0);
                EXPECT_NO_THROW(Pump());
            } else {
                Soon([form, probe] {
                    PostMessageW(form->Handle(), probe, 0, 0);
                    PostMessageW(form->Handle(), probe, 0, 0);
                    Soon([form] { form->SetModalResult(mrOk); });
                });
                TModalResult result = mrNone;
                EXPECT_NO_THROW(result = form->ShowModal());
                EXPECT_EQ(result, mrOk) << "the form closed by its own result, not by the exception";
            }
            Application->OnMessage = nullptr;
            EXPECT_EQ(seen, 2) << "the next message is looked at as before";
            EXPECT_EQ(log.Count, 1);
            EXPECT_EQ(faults.Count(), 0);
            delete form;
            Pump();
        }
    });
}

// Enter on a modal dialog's default OK button asks OnCloseQuery: one that raises refuses, as one that says
// no does, and the dialog stays; the next Enter closes it with mrOk.
TEST(HandlerEntry, RaisingCloseQueryKeepsTheModalDialogOpen)
{
    OnBothHeaps([] {
        for (bool raises : {false, true}) {
            SCOPED_TRACE(raises ? "raising" : "refusing");
            TNewFaults faults;
            TExceptionLog log;
            auto* form = OffScreenForm(200, 100);
            auto* ok = new TButton(form);
            ok->SetParent(form);
            ok->SetBounds(10, 10, 80, 24);
            ok->SetDefault(true);
            ok->ModalResult = mrOk;
            int asked = 0;
            form->OnCloseQuery = [&asked, raises](TObject*, bool& CanClose) {
                if (++asked > 1)
                    return;
                if (raises)
                    throw Exception(L"not yet");
                CanClose = false;
            };
            int presses = 0;
            std::function<void()> press = [&] {
                if (!IsWindowVisible(form->Handle()))
                    return;
                if (++presses > 50) { // Enter never arrived: end the loop, and the counts below fail
                    form->SetModalResult(mrCancel);
                    return;
                }
                if (asked < 2) {
                    ok->SetFocus();
                    PostKey(ok->Handle(), VK_RETURN);
                }
                Soon(press);
            };
            Soon(press);
            TModalResult result = mrNone;
            EXPECT_NO_THROW(result = form->ShowModal());
            EXPECT_EQ(result, mrOk);
            EXPECT_EQ(asked, 2) << "the first Enter was refused, the second closed the dialog";
            EXPECT_EQ(log.Count, raises ? 1 : 0);
            EXPECT_EQ(faults.Count(), 0);
            PendingStep = nullptr;
            delete form;
            Pump();
        }
    });
}

// A timer's tick comes from the message loop: a raising handler reaches OnException naming the timer, and
// one that frees its timer ends the ticks; an ordinary one goes on ticking.
TEST(HandlerEntry, TimerHandlerMayRaiseOrFreeItsTimer)
{
    OnBothHeaps([] {
        for (int does : {0, 1, 2}) {
            SCOPED_TRACE(does == 0 ? "ticks" : does == 1 ? "raises" : "frees its timer");
            TNewFaults faults;
            TExceptionLog log;
            auto* timer = new TTimer(nullptr);
            TFreeWatch watch(timer);
            int ticks = 0;
            timer->SetInterval(1);
            timer->SetOnTimer([&ticks, does, timer](TObject*) {
                ++ticks;
                if (does == 1 && ticks == 1)
                    throw Exception(L"no tick");
                if (does == 2)
                    delete timer;
            });
            EXPECT_TRUE(PumpUntil([&] { return ticks >= (does == 2 ? 1 : 2); }));
            EXPECT_EQ(faults.Count(), 0);
            ASSERT_EQ(log.Count, does == 1 ? 1 : 0);
            if (does == 1)
                EXPECT_EQ(log.Senders[0], timer);
            EXPECT_EQ(watch.Gone(), does == 2);
            if (does == 2)
                EXPECT_EQ(ticks, 1);
            else
                delete timer;
        }
    });
}
