// A test fixture whose files live in a fresh folder of its own under the system's temporary
// folder, named after the test, and removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace zef::testing {

// A path under the system's temporary folder for this test process alone: two builds may run
// the same test at once.
inline std::filesystem::path scratch_path(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}

class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        dir_ = scratch_path(prefix_ + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;

private:
    std::string prefix_;
};

// The same, with the folder as the current one during the test (for code that reads and writes
// in the current folder, like the page's runs).
class InScratchFolderTest : public ScratchFolderTest {
protected:
    using ScratchFolderTest::ScratchFolderTest;
    void SetUp() override {
        ScratchFolderTest::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        ScratchFolderTest::TearDown();
    }

private:
    std::filesystem::path previous_;
};

}  // namespace zef::testing
