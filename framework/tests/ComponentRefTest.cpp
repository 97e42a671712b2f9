// Watched references and free watches: what one object remembers of a component reads as gone once the
// component went (never as freed memory), and a watch left behind on an abandoned stack harms neither the
// component's freeing nor the watches made after it.

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "framework/ComponentRef.h"
#include "framework/testing/BothHeaps.h"

namespace {

// A component told of another's going that reads, right then, its own watched reference to it.
class TListener : public TComponent {
public:
    TListener() : TComponent(nullptr) {}
    TComponentRef<TComponent> Remembered;
    bool Told = false;
    TComponent* SeenWhenTold = reinterpret_cast<TComponent*>(1);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove) {
            Told = true;
            SeenWhenTold = Remembered.Get();
        }
    }
};

} // namespace

TEST(ComponentRef, ReadsItsComponentWhileItLivesAndEmptyOnceItGoes)
{
    OnBothHeaps([] {
        TComponentRef<TComponent> empty;
        EXPECT_EQ(empty.Get(), nullptr);
        EXPECT_FALSE(empty.Gone());

        auto* kept = new TComponent(nullptr);
        auto* going = new TComponent(kept);
        TComponentRef<TComponent> ref = going;
        TComponentRef<TComponent> copy = ref;
        TComponentRef<TComponent> other = kept;
        EXPECT_EQ(ref.Get(), going);
        EXPECT_EQ(copy.Get(), going);
        EXPECT_FALSE(ref.Gone());

        delete going;
        EXPECT_EQ(ref.Get(), nullptr);
        EXPECT_EQ(copy.Get(), nullptr);
        EXPECT_TRUE(ref.Gone());
        EXPECT_EQ(static_cast<TComponent*>(ref), nullptr);
        // The one that stays reads as before; a reference set again reads its new component.
        EXPECT_EQ(other.Get(), kept);
        ref = kept;
        EXPECT_EQ(ref.Get(), kept);
        EXPECT_FALSE(ref.Gone());
        copy.Clear();
        EXPECT_FALSE(copy.Gone());
        delete kept;
        EXPECT_EQ(ref.Get(), nullptr);
        EXPECT_EQ(other.Get(), nullptr);
    });
}

TEST(ComponentRef, OutlivesItsComponentAndItsComponentOutlivesIt)
{
    OnBothHeaps([] {
        auto* c = new TComponent(nullptr);
        {
            TComponentRef<TComponent> shortLived = c;
        }
        auto* longLived = new TComponentRef<TComponent>(c);
        delete c;
        EXPECT_EQ(longLived->Get(), nullptr);
        delete longLived;
    });
}

TEST(ComponentRef, ReadsEmptyFromTheNotificationOfItsComponentsGoing)
{
    OnBothHeaps([] {
        TListener listener;
        auto* going = new TComponent(nullptr);
        going->FreeNotification(&listener);
        listener.Remembered = going;
        EXPECT_EQ(listener.Remembered.Get(), going);
        delete going;
        EXPECT_TRUE(listener.Told);
        EXPECT_EQ(listener.SeenWhenTold, nullptr);
    });
}

// Made while its component is already being destroyed (from the notification of its going, after the
// component let go of its first life record): it reads empty then and after, and its freeing is sound.
TEST(ComponentRef, MadeDuringItsComponentsDestructionReadsEmpty)
{
    OnBothHeaps([] {
        struct TLateListener : TComponent {
            TLateListener() : TComponent(nullptr) {}
            TComponentRef<TComponent> Late;
            bool GoneWhenMade = false;
            void Notification(TComponent* AComponent, TOperation Operation) override
            {
                TComponent::Notification(AComponent, Operation);
                if (Operation == opRemove) {
                    Late = AComponent;
                    GoneWhenMade = Late.Get() == nullptr;
                }
            }
        } listener;
        auto* going = new TComponent(nullptr);
        going->FreeNotification(&listener);
        delete going;
        EXPECT_TRUE(listener.GoneWhenMade);
        EXPECT_EQ(listener.Late.Get(), nullptr);
        EXPECT_TRUE(listener.Late.Gone());
        // Copied after the component went, it reads empty too.
        TComponentRef<TComponent> copy = listener.Late;
        EXPECT_EQ(copy.Get(), nullptr);
    });
}

TEST(ComponentRef, ReadsEmptyOnceItsOwnerStartsTakingItApart)
{
    OnBothHeaps([] {
        TListener listener;
        auto* owner = new TComponent(nullptr);
        auto* child = new TComponent(owner);
        // Told of the owner's going, the child is still in memory but already being taken apart with it.
        owner->FreeNotification(&listener);
        listener.Remembered = child;
        delete owner;
        EXPECT_TRUE(listener.Told);
        EXPECT_EQ(listener.SeenWhenTold, nullptr);
        EXPECT_EQ(listener.Remembered.Get(), nullptr);
    });
}

TEST(FreeWatch, AnswersWhetherItsComponentWentDuringTheCall)
{
    OnBothHeaps([] {
        auto* c = new TComponent(nullptr);
        TFreeWatch none(nullptr);
        EXPECT_TRUE(none.Gone());
        {
            TFreeWatch outer(c);
            TFreeWatch inner(c);
            EXPECT_FALSE(outer.Gone());
            EXPECT_FALSE(inner.Gone());
        }
        TFreeWatch outer(c);
        {
            TFreeWatch inner(c);
            delete c;
            EXPECT_TRUE(inner.Gone());
        }
        EXPECT_TRUE(outer.Gone());
    });
}

// A fault inside a system callback makes the system abandon the frames above it without running their
// destructors: their watches stay made, and the memory they stood in is written over by later calls.
TEST(FreeWatch, LeftOnAnAbandonedStackHarmsNeitherItsComponentsFreeingNorLaterWatches)
{
    OnBothHeaps([] {
        auto* c = new TComponent(nullptr);
        alignas(TFreeWatch) unsigned char frame[sizeof(TFreeWatch) * 2];
        new (frame) TFreeWatch(c);
        new (frame + sizeof(TFreeWatch)) TFreeWatch(c);
        std::memset(frame, 0xCD, sizeof(frame));
        {
            TFreeWatch later(c);
            EXPECT_FALSE(later.Gone());
        }
        TFreeWatch outer(c);
        TComponentRef<TComponent> ref = c;
        std::memset(frame, 0xCD, sizeof(frame));
        delete c;
        EXPECT_TRUE(outer.Gone());
        EXPECT_EQ(ref.Get(), nullptr);
        // The abandoned frame is not written to by the freeing.
        for (unsigned char b : frame)
            ASSERT_EQ(b, 0xCD);
    });
}
