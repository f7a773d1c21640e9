// main() of the network-lab tests. A lab test that cannot run here (not root) skips; ctest must then
// report the binary as skipped, not passed, so it exits with kSkipped when tests were skipped and
// none failed.
#include <gtest/gtest.h>

namespace {
constexpr int kSkipped = 77; // SKIP_RETURN_CODE of the lab tests in cmake/testing.cmake
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const auto* unit = ::testing::UnitTest::GetInstance();
    if (result == 0 && unit->skipped_test_count() > 0)
        return kSkipped;
    return result;
}
