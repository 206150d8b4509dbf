#pragma once

#include <cstdint>

namespace velto::test {

// While alive, file modes stop this thread as they stop any user, also when the tests run as root: the
// capabilities that let root read, write and search past a file's modes are out of effect for the thread.
// A folder made read-only or unreadable with chmod is then read-only or unreadable for the code under test.
class FileModesBind final {
public:
    FileModesBind();
    ~FileModesBind();
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

private:
    std::uint32_t saved_[2] = {};
};

} // namespace velto::test
