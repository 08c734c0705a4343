#pragma once

// One application object for a whole GoogleTest program: the SQL driver, translators and
// windows need one. App is QCoreApplication or, for windows, QApplication.

#include <gtest/gtest.h>

#include <memory>

namespace nx::test {

template <typename App> class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "nx_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<App>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<App> app_;
};

// Registers the environment once per test program: `const bool qt = useQt<QApplication>();`
template <typename App> bool useQt()
{
    static const bool added = (::testing::AddGlobalTestEnvironment(new QtEnvironment<App>), true);
    return added;
}

}  // namespace nx::test
