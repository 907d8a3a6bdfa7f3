#pragma once
// The stored form of one keyed data object, which the on-disk store keeps as one row per store name and the
// memory store keeps as it would be on disk.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace tv {

// The stored form of one keyed data object:
//   blob   = "TVSR" version(1 byte, now 1) record crc32(4 bytes LE, of every byte before it)
//   record = count (key value)*count            key = length bytes   (lengths and counts: LEB128, <= 2^32-1)
//   value  = 0 none | 1 int32(4 LE) | 2 real(8 LE, IEEE bits) | 3 text(length bytes) | 4 false | 5 true
//          | 6 date(ms, 8 LE) | 7 array(count value*count) | 8 record
// Key order, types and none are kept exactly; sharing between arrays or records is not (each is written
// whole where it occurs). A null array or record pointer is written as none.
// Throws std::runtime_error when the data is nested more than 64 deep (or cyclic).
std::string encodeStoreBlob(const Record& r);
// The same into `out`, whose room is reused.
void encodeStoreBlob(const Record& r, std::string& out);
// Strict: anything that is not exactly what the writer makes (trailing bytes, non-canonical lengths,
// duplicate keys, counts beyond the bytes left, ...) fails with the reason in `why` and `out` empty; so does a
// blob larger than 8 MiB. Takes time linear in the blob's size.
bool decodeStoreBlob(std::string_view blob, Record& out, std::string& why);
// The checksum of the blob's last four bytes (CRC-32, reflected polynomial 0xEDB88320).
uint32_t storeBlobCrc(std::string_view bytes);

// The on-disk store's grouped flushes keep a snapshot without its checksum, since only the frame's last
// snapshot of a store is ever written: the commit seals it.
void encodeUnsealedStoreBlob(const Record& r, std::string& out);
void sealStoreBlob(std::string& blob);
bool decodeUnsealedStoreBlob(std::string_view blob, Record& out, std::string& why);
// Whether a blob's record holds one key and that is `key` (the values are not looked at).
bool storeBlobHoldsOnly(std::string_view blob, std::string_view key);

}  // namespace tv
