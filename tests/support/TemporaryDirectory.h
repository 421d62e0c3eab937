// Scratch directories for the tests: each one new and private to its test, so that runs
// side by side never meet, and gone with all it holds once the test is done.
#pragma once

#include <filesystem>
#include <string>

// A directory made by mkdtemp under $TMPDIR (or /tmp when it is unset or empty), removed
// with everything in it when the object goes. Throws std::system_error when it cannot be
// made.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` inside the directory.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};
