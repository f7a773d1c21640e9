// A kept file is written whole or not at all: the old content stays when the new one cannot be
// put in its place, and no temporary file is left behind either way.
#include "app/file_write.h"
#include "app/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

size_t Entries(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileWrite, ReplacesTheFileWholeAndLeavesNothingElse) {
    TempFolder folder;
    const std::string path = folder.Write("r.html", "old");
    const mode_t mask = ::umask(022);
    std::string error;
    EXPECT_TRUE(WriteFileWhole(path, "new content", error)) << error;
    ::umask(mask);
    EXPECT_EQ(Read(path), "new content");
    EXPECT_EQ(Entries(folder.Path()), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileWrite, AFailureKeepsTheOldFileAndSaysWhy) {
    TempFolder folder;
    std::string error;
    EXPECT_FALSE(WriteFileWhole(folder.Path() + "missing/r.html", "x", error));
    EXPECT_EQ(error, "No such file or directory");

    // A folder in the target's place: the rename fails after the temporary file was written.
    std::filesystem::create_directory(folder.Path() + "taken");
    const std::string kept = folder.Write("taken/inside", "keep");
    error.clear();
    EXPECT_FALSE(WriteFileWhole(folder.Path() + "taken", "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(kept), "keep");
    EXPECT_EQ(Entries(folder.Path()), 1u) << "the temporary file was removed";
}

} // namespace
