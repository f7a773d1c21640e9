// The base of a lab test: skips when not root, builds a fresh lab before each test and tears it
// down afterwards (processes stopped, thread moved back to its own namespace), even when the test
// failed.
//
//     class SearchLab : public LabFixture {
//     protected:
//         Lab::Options LabOptions() const override { return {.twoHostAdapters = true}; }
//     };
//     TEST_F(SearchLab, FindsDevices) {
//         ASSERT_TRUE(lab().AddDevice("nvr1", "192.0.2.10/24")) << lab().LastError();
//         ...
//     }
//
// A subclass that overrides SetUp calls LabFixture::SetUp() first and returns when IsSkipped() or
// HasFatalFailure().
#pragma once

#include "lab/Lab.h"

#include <gtest/gtest.h>

class LabFixture : public ::testing::Test {
protected:
    // The lab's shape; override to change it.
    virtual Lab::Options LabOptions() const { return {}; }

    void SetUp() override;
    void TearDown() override;

    Lab& lab() { return m_lab; }

private:
    Lab m_lab;
};
