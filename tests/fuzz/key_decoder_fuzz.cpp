// Arbitrary terminal bytes into the key decoder. The input is bursts: a length byte, then that
// many bytes as the terminal sends them, then a pause longer than the escape delay. Every key
// must be one the program can read, a byte must complete at most two keys, and after a pause
// nothing may be pending (the device would wait on a timer for ever) and the next plain key must
// come out alone (no sequence swallows it).
#include <cstddef>
#include <cstdint>

#include "console/key_decoder.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

void take_keys(KeyQueue& keys, int at_most) {
    fuzz_check(keys.size() <= at_most, "at most two keys per byte");
    while (!keys.empty())
        fuzz_check(legal_key(keys.pop()), "every decoded key is legal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    decoder_reset(decoder);
    KeyQueue keys;
    std::size_t i = 0;
    while (i < size) {
        std::size_t end = i + 1 + data[i];
        for (++i; i < end && i < size; ++i) {
            decoder_feed(decoder, data[i], keys);
            take_keys(keys, 2);
        }
        decoder_timeout(decoder, keys);
        take_keys(keys, 1);
        fuzz_check(!decoder_waiting(decoder), "nothing pending after the pause");
        decoder_timeout(decoder, keys);
        fuzz_check(keys.empty(), "a second pause gives nothing");

        decoder_feed(decoder, 'q', keys);
        fuzz_check(keys.size() == 1 && keys.pop() == character_key('q'),
                   "a plain key after the pause comes out alone");
        fuzz_check(!decoder_waiting(decoder), "nothing pending after a plain key");
    }
    return 0;
}
