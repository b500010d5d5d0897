// The widget tests run under Qt's offscreen platform, with HOME and the
// configuration folder in a temporary folder, so no test sees the user's
// real profile.
#include "tests/test_support.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto home = std::make_unique<TempDir>();
    setenv("HOME", home->path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home->file("config").c_str(), 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    return status;
}
