// Bytes, invalid UTF-8 included, as a typed duel ID.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tv::fuzz::runOne<tv::fuzz::DuelIdCheck>("duel ID", data, size);
}
