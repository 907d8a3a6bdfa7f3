#pragma once
// The on-disk store's start-up: whether the file is ours and sound, and what can be saved from one that is not.
#include <string>
#include <utility>
#include <vector>

#include "platform/SqliteDb.h"

namespace tv::sqlite {

struct Damage {
    std::string why;
};

// Opens the file and checks it is ours and sound. Returns the handle, or none with `damage.why` set when the
// file is damaged or foreign; throws SqliteError for every other failure (those are not the file's fault).
// `fresh`: the file holds nothing yet. `writable`: the handle can write and the file holds our table; when it
// cannot, `trouble` says why (the file is read-only, or the table could not be made).
// `alone`: the handle keeps the log's index in its own memory and the file to itself.
DbHandle openChecked(const std::string& path, int flags, Damage& damage, bool& fresh, bool& writable,
                     StoreStatus::Trouble& trouble, bool alone = false);

// Every row of the stores table that can still be read, in the table's own order: a scan of the table
// itself, not of its index, that skips past pages it cannot read.
std::vector<std::pair<std::string, std::string>> salvage(const std::string& path);

// Moves the file and its companions aside; returns the new name of the file.
std::string moveAside(const std::string& path);

// The rows salvaged from a damaged file, one per name: the newest that decodes, else the newest. A name the
// damaged index let in twice gives its other rows names of their own.
std::vector<std::pair<std::string, std::string>> sortOut(std::vector<std::pair<std::string, std::string>> rows);

}  // namespace tv::sqlite
