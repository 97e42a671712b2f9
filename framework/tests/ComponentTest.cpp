/*
 * Exercises ownership, notification, naming, loading and assignment of components. The probes
 * write their events into a log vector that belongs to the test and is passed by reference, so a
 * test changes the component tree and then checks the log or the tree itself. Each test declares
 * its log before any local probe, because probe destructors still write to it. Where one step is
 * under examination the log is cleared just before it, which drops the entries made by
 * construction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Component.h"
#include "framework/Exceptions.h"

namespace {

// A component that writes what happens to it into a shared log and may refer to another component.
class TProbe : public TComponent {
public:
    TProbe(TComponent* AOwner, const String& AName, std::vector<std::wstring>& ALog)
        : TComponent(AOwner), Log(ALog)
    {
        // The base constructor has already inserted the probe into its owner, so the owner's
        // insert notice still sees an empty name.
        SetName(AName);
    }
    // Runs before the TComponent destructor, so this entry comes ahead of the removal notices and
    // of the entries of owned probes.
    ~TProbe() override { Log.push_back(L"free " + Name()); }

    void SetPartner(TComponent* Value)
    {
        // Withdraws from the old partner first, so that its later destruction is no longer
        // reported here. Both calls skip null, so SetPartner(nullptr) simply ends the link.
        if (Partner)
            Partner->RemoveFreeNotification(this);
        Partner = Value;
        if (Partner)
            Partner->FreeNotification(this);
    }
    TComponent* Partner = nullptr;
    std::vector<std::wstring>& Log;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        Log.push_back(Name() + (Operation == opInsert ? L" +" : L" -") + AComponent->Name());
        // The partner is on its way out. Keeping the pointer would make the next SetPartner call
        // RemoveFreeNotification on freed memory.
        if (Operation == opRemove && AComponent == Partner)
            Partner = nullptr;
    }
    void Loaded() override
    {
        // The state is read before the base Loaded runs, so the entry tells whether the flag was
        // still set on arrival.
        Log.push_back(L"loaded " + Name() + ((ComponentState() & csLoading) ? L" while loading" : L""));
        TComponent::Loaded();
    }
};

// Matches whole entries only, so looking for "form +" finds an insert notice whose component had
// no name yet.
bool Contains(const std::vector<std::wstring>& Log, const std::wstring& Entry)
{
    return std::find(Log.begin(), Log.end(), Entry) != Log.end();
}

} // namespace

TEST(Component, OwnerFreesWhatItOwnsLastFirst)
{
    std::vector<std::wstring> log;
    auto* form = new TProbe(nullptr, L"form", log);
    auto* a = new TProbe(form, L"a", log);
    new TProbe(form, L"b", log);
    // Owned by a and not by form, so it counts neither in form's ComponentCount nor in its
    // FindComponent.
    auto* c = new TProbe(a, L"c", log);
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->Components(0), a);
    EXPECT_EQ(c->Owner(), a);
    EXPECT_EQ(form->FindComponent(L"B")->Name(), L"b");
    EXPECT_EQ(form->FindComponent(L"c"), nullptr); // only direct children
    EXPECT_THROW(form->Components(2), EListError);
    log.clear();
    delete form;
    std::vector<std::wstring> frees;
    // The log also holds removal notices; rfind with position 0 keeps just the entries that start
    // with "free ".
    for (auto& e : log)
        if (e.rfind(L"free ", 0) == 0)
            frees.push_back(e);
    // Form logs first, as its derived destructor precedes the freeing of children. Then b goes as
    // the last inserted, then a, and c only after a since a owns it.
    EXPECT_EQ(frees, (std::vector<std::wstring>{L"free form", L"free b", L"free a", L"free c"}));
}

TEST(Component, OwnerHearsOfInsertAndRemovalAndPassesItOn)
{
    std::vector<std::wstring> log;
    TProbe form(nullptr, L"form", log);
    auto* a = new TProbe(&form, L"a", log);
    EXPECT_TRUE(Contains(log, L"form +")); // named after insertion
    log.clear();
    auto* b = new TProbe(&form, L"b", log);
    // Giving a component the name it already has must not count as a clash with itself.
    b->SetName(L"b");
    log.clear();
    delete b;
    EXPECT_TRUE(Contains(log, L"form -b"));
    EXPECT_TRUE(Contains(log, L"a -b")); // siblings hear it through the owner
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0), a);
}

TEST(Component, ReferringComponentIsToldBeforeTheOtherGoes)
{
    std::vector<std::wstring> log;
    TProbe user(nullptr, L"user", log);
    auto* target = new TProbe(nullptr, L"target", log);
    // Neither probe owns the other, so the notice can reach user only through the registration
    // made here.
    user.SetPartner(target);
    log.clear();
    delete target;
    EXPECT_EQ(user.Partner, nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), L"free target");      // the derived destructor runs first...
    EXPECT_TRUE(Contains(log, L"user -target")); // ...then the referrer hears before the memory goes
}

TEST(Component, SiblingReferencesSurviveTheOwnersTeardownInEitherOrder)
{
    // Owned components are freed last first, so true frees images before user and false the
    // reverse. Either way the one that goes first must be cleared from the survivor's Partner.
    for (bool userFirst : {true, false}) {
        std::vector<std::wstring> log;
        auto* form = new TProbe(nullptr, L"form", log);
        TProbe* user;
        TProbe* images;
        if (userFirst) {
            user = new TProbe(form, L"user", log);
            images = new TProbe(form, L"images", log);
        } else {
            images = new TProbe(form, L"images", log);
            user = new TProbe(form, L"user", log);
        }
        user->SetPartner(images);
        images->SetPartner(user); // both ways, as two controls linked to each other
        delete form;
        EXPECT_TRUE(Contains(log, L"free user"));
        EXPECT_TRUE(Contains(log, L"free images"));
    }
}

TEST(Component, RemovedFreeNotificationIsNotSent)
{
    std::vector<std::wstring> log;
    TProbe user(nullptr, L"user", log);
    auto* target = new TProbe(nullptr, L"target", log);
    user.SetPartner(target);
    user.SetPartner(nullptr);
    log.clear();
    delete target;
    EXPECT_FALSE(Contains(log, L"user -target"));
    // And the other way round: a referrer that goes first is forgotten by its target.
    auto* referrer = new TProbe(nullptr, L"referrer", log);
    TProbe other(nullptr, L"other", log);
    referrer->SetPartner(&other);
    delete referrer;
    log.clear();
    // Registering is silent. At the end of the scope other is destroyed before user, so user is
    // still alive to be notified.
    other.FreeNotification(&user);
    EXPECT_TRUE(log.empty());
}

TEST(Component, NamesAreUniqueAmongOneOwnersComponents)
{
    std::vector<std::wstring> log;
    TProbe form(nullptr, L"form", log);
    auto* a = new TProbe(&form, L"Edit1", log);
    new TProbe(&form, L"Edit2", log);
    // Names are compared without regard to case, and a refused name leaves the old one in place.
    EXPECT_THROW(a->SetName(L"EDIT2"), EInvalidOperation);
    EXPECT_EQ(a->Name(), L"Edit1");
    a->SetName(L"EDIT1"); // a new case for the same name is fine
    EXPECT_EQ(a->Name(), L"EDIT1");
    TProbe stray(nullptr, L"Edit2", log);
    EXPECT_THROW(form.InsertComponent(&stray), EInvalidOperation);
    EXPECT_EQ(stray.Owner(), nullptr);
    TProbe other(nullptr, L"other", log);
    other.InsertComponent(a); // moving changes the owner
    EXPECT_EQ(a->Owner(), &other);
    EXPECT_EQ(form.ComponentCount(), 1);
    // After this call a has no owner, so the test has to delete it itself.
    other.RemoveComponent(a);
    delete a;
}

TEST(Component, LoadingEndsWithLoadedOnChildrenFirst)
{
    std::vector<std::wstring> log;
    TProbe form(nullptr, L"form", log);
    auto* panel = new TProbe(&form, L"panel", log);
    new TProbe(panel, L"button", log);
    TComponentLoader::BeginLoading(&form);
    EXPECT_TRUE(panel->ComponentState() & csLoading);
    log.clear();
    TComponentLoader::EndLoading(&form);
    // Depth first: button belongs to panel and panel to form. The flag is still set in all three
    // entries and is gone once EndLoading returns.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"loaded button while loading", L"loaded panel while loading",
                                              L"loaded form while loading"}));
    EXPECT_FALSE(form.ComponentState() & csLoading);
    EXPECT_FALSE(panel->ComponentState() & csLoading);
}

TEST(Component, AssignWithoutAConversionNamesBothClasses)
{
    std::vector<std::wstring> log;
    TProbe probe(nullptr, L"p", log);
    TPersistent plain;
    try {
        probe.Assign(&plain);
        FAIL();
    } catch (const EConvertError& e) {
        // The source class comes first and the target second.
        EXPECT_EQ(e.Message, L"Cannot assign a TPersistent to a TProbe");
    }
    try {
        probe.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        // A null source raises the same error, with nil in place of the class name.
        EXPECT_EQ(e.Message, L"Cannot assign a nil to a TProbe");
    }
}
