// Bytes as a symbol library file, then every symbol it holds made.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tv::fuzz::runOne<tv::fuzz::SymbolLibraryCheck>("symbol library", data, size);
}
