#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    // A server closing a socket mid-write must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
