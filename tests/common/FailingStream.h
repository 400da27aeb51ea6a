// A stream whose medium fails: it hands out its bytes until a read would reach past `failAt`,
// and raises EReadError with `message` from then on.
#pragma once

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <cstdint>
#include <string>

namespace veltrixtest {

class TFailingStream : public platform::TStringStream {
public:
    TFailingStream(const std::string& bytes, int64_t failAt,
                   std::string message = "Stream read error")
        : TStringStream(bytes), FFailAt(failAt), FMessage(std::move(message)) {}
    int64_t Read(void* buffer, int64_t count) override {
        if (GetPosition() + count > FFailAt)
            throw platform::EReadError(FMessage);
        return TStringStream::Read(buffer, count);
    }

private:
    int64_t FFailAt;
    std::string FMessage;
};

} // namespace veltrixtest
