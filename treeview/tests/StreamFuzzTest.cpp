// A short mutation fuzz of the tree stream and of pasted tree data in one process: damaged input either
// loads or fails with an error, a paste of it is all or nothing, and the tree stays consistent.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <random>
#include <vector>

#include "framework/ComPtr.h"
#include "framework/Streams.h"
#include "treeview/TreeDataObject.h"
#include "treeview/tests/ExchangeFixture.h"
#include "treeview/tests/TreeChecker.h"

namespace {

// Builds the undamaged input of 18 nodes: six top-level nodes with a child each, and one chain
// under top0, since deep0 goes below the first top node and each later deep node below the one
// before it. The stream so holds siblings as well as nesting seven levels deep.
std::vector<uint8_t> SampleStream()
{
    TExchangeTree tree(nullptr, false);
    PDataNode deep = nullptr;
    for (int i = 0; i < 6; ++i) {
        PDataNode top = tree.Add(nullptr, L"top" + std::to_wstring(i));
        tree.Add(top, L"child");
        deep = tree.Add(deep ? deep : top, L"deep" + std::to_wstring(i));
    }
    TMemoryStream stream;
    tree.SaveToStream(stream);
    std::vector<uint8_t> bytes(size_t(stream.GetSize()));
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// Edits a copy, so the sample stays whole for the next round. A cut at position 0 leaves nothing,
// and the loop then ends because the next position is taken modulo the size.
std::vector<uint8_t> Mutate(std::vector<uint8_t> Bytes, std::mt19937& Random)
{
    int edits = 1 + int(Random() % 4);
    for (int e = 0; e < edits && !Bytes.empty(); ++e) {
        size_t at = Random() % Bytes.size();
        switch (Random() % 5) {
        case 0:
            Bytes[at] ^= uint8_t(1u << (Random() % 8));
            break;
        case 1:
            Bytes.resize(at);
            break;
        case 2: {
            // A size or count field blown up.
            uint32_t big = (Random() % 2) ? 0x7FFFFFFFu : 0xFFFFFFF0u + (Random() % 16);
            // The value may land at any byte offset, hence memcpy; within the last three bytes it
            // would run past the end, so the edit is dropped.
            if (at + 4 <= Bytes.size())
                std::memcpy(&Bytes[at], &big, 4);
            break;
        }
        case 3:
            Bytes[at] = uint8_t(Random());
            break;
        default:
            Bytes.insert(Bytes.begin() + long(at), uint8_t(Random()));
            break;
        }
    }
    return Bytes;
}

} // namespace

TEST(StreamFuzz, DamagedStreamsAndPastesFailCleanlyAndPastesAreAllOrNothing)
{
    const std::vector<uint8_t> sample = SampleStream();
    const size_t header = 12 + 4; // signature and node count: pasted data starts with the nodes
    // The fixed seed repeats the same edits in each run, so the round number in a message leads
    // back to its input.
    std::mt19937 random(20261213);
    int loaded = 0, failed = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = Mutate(sample, random);
        {
            TExchangeTree tree(nullptr, false);
            TMemoryStream stream;
            if (!bytes.empty())
                stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
            stream.SetPosition(0);
            try {
                tree.LoadFromStream(stream);
                ++loaded;
            } catch (const Exception&) {
                ++failed;
            }
            // Checked after both outcomes: a failed load may leave nodes behind, but not a broken
            // tree.
            ASSERT_TRUE(TreeIsConsistent(tree)) << "round " << round;
        }
        // Without node data there is nothing to paste, and the unsigned subtraction below would
        // wrap.
        if (bytes.size() <= header)
            continue;
        TExchangeTree target(nullptr, false);
        target.Add(nullptr, L"kept");
        TComPtr<IDataObject> data(new TVTDataObject(nullptr, false));
        FORMATETC f{TreeClipboardFormats().TreeData, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM m{};
        m.tymed = TYMED_HGLOBAL;
        uint32_t size = uint32_t(bytes.size() - header);
        m.hGlobal = GlobalAlloc(GHND, 4 + size);
        auto* p = static_cast<uint8_t*>(GlobalLock(m.hGlobal));
        // The length goes in front of the nodes because a global block can be larger than
        // requested.
        std::memcpy(p, &size, 4);
        std::memcpy(p + 4, bytes.data() + header, size);
        GlobalUnlock(m.hGlobal);
        // TRUE passes ownership of the memory to the data object, so it is not freed here.
        ASSERT_EQ(data->SetData(&f, &m, TRUE), S_OK);
        uint32_t before = target.TotalCount();
        try {
            target.ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false);
        } catch (const Exception&) {
            ASSERT_EQ(target.TotalCount(), before) << "a failed paste left nodes behind, round " << round;
        }
        ASSERT_TRUE(TreeIsConsistent(target)) << "round " << round;
    }
    // Both outcomes must occur, or the rounds would have exercised one path only.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
}
