/*
 * Builds the lab only as root; a skip or failed assertion returns from SetUp early.
 */
#include "lab/LabFixture.h"

void LabFixture::SetUp() {
    if (!Lab::IsRoot())
        GTEST_SKIP() << "network lab test: needs root to build network namespaces (run as root)";
    ASSERT_TRUE(m_lab.Up(LabOptions())) << "the network lab did not come up: " << m_lab.LastError();
}

void LabFixture::TearDown() {
    m_lab.Down();
}
