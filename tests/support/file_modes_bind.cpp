/*
 * Takes two capabilities out of the calling thread's effective set on construction and puts the
 * saved words back on destruction, so both must run on the same thread.
 */
#include "support/file_modes_bind.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velto::test {
namespace {

constexpr std::uint32_t bypassingModes = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

struct Capabilities {
    // Version 3 splits each set into two 32-bit words, hence two data elements below; pid 0 is the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
};

Capabilities threadCapabilities() {
    Capabilities capabilities;
    EXPECT_EQ(::syscall(SYS_capget, &capabilities.header, capabilities.data), 0);
    return capabilities;
}

void setEffective(Capabilities capabilities) {
    EXPECT_EQ(::syscall(SYS_capset, &capabilities.header, capabilities.data), 0);
}

} // namespace

FileModesBind::FileModesBind() {
    Capabilities capabilities = threadCapabilities();
    saved_[0] = capabilities.data[0].effective;
    saved_[1] = capabilities.data[1].effective;
    // Both capabilities are in the first word.
    capabilities.data[0].effective &= ~bypassingModes;
    setEffective(capabilities);
}

FileModesBind::~FileModesBind() {
    // Only the effective words are replaced: the permitted set was never reduced, so the kernel
    // lets the bits return.
    Capabilities capabilities = threadCapabilities();
    capabilities.data[0].effective = saved_[0];
    capabilities.data[1].effective = saved_[1];
    setEffective(capabilities);
}

} // namespace velto::test
