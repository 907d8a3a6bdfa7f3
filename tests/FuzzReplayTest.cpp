// Every seed of the fuzz targets and every input they once found a fault with, through the same checks,
// in every build of the suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "FuzzChecks.h"
#include "platform/SymbolLibrary.h"

namespace fs = std::filesystem;

namespace {

// The files of the target's seed and findings folders, and of the extra folders given.
std::vector<fs::path> inputsOf(const std::string& target, std::vector<fs::path> extra = {}) {
    extra.push_back(fs::path(TOLVAREN_FUZZ_DIR) / "corpus" / target);
    extra.push_back(fs::path(TOLVAREN_FUZZ_DIR) / "findings" / target);
    std::vector<fs::path> out;
    for (const auto& dir : extra) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

template <class Check>
void replay(const std::string& target, std::vector<fs::path> extra = {}) {
    Check check;
    const auto inputs = inputsOf(target, std::move(extra));
    ASSERT_FALSE(inputs.empty()) << "no seeds for " << target;
    for (const auto& f : inputs) EXPECT_EQ(check(bytesOf(f)), "") << f;
}

}  // namespace

TEST(FuzzReplay, StoredRecords) { replay<tv::fuzz::StoreRecordCheck>("StoreRecordFuzz"); }

TEST(FuzzReplay, DuelIds) { replay<tv::fuzz::DuelIdCheck>("DuelIdFuzz"); }

// The shipped library is a seed of its own.
TEST(FuzzReplay, SymbolLibraries) {
    replay<tv::fuzz::SymbolLibraryCheck>("SymbolLibraryFuzz", {fs::path(tv::assetFolder()) / "symbols"});
}
