// A zlib inflate stream that ends itself: the PNG decoders start one once a picture's header is read, and
// every way out of them, a refusal halfway included, ends it.
#pragma once

#include <zlib.h>

class TInflateStream {
public:
    TInflateStream() = default;
    ~TInflateStream()
    {
        if (FStarted)
            inflateEnd(&Z);
    }
    TInflateStream(const TInflateStream&) = delete;
    TInflateStream& operator=(const TInflateStream&) = delete;

    bool Start()
    {
        FStarted = inflateInit(&Z) == Z_OK;
        return FStarted;
    }

    z_stream Z{};

private:
    bool FStarted = false;
};
