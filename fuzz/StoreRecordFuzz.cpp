// Bytes as a stored record, through the store's decoder and a slot's load.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tv::fuzz::runOne<tv::fuzz::StoreRecordCheck>("store record", data, size);
}
