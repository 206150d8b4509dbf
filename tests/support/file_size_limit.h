#pragma once

#include <sys/resource.h>

namespace velto::test {

// While alive, no file of this process grows beyond `bytes`: a write past it fails ("File too large"), as on
// a full disk.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace velto::test
