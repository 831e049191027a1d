// GoogleTest entry for the tests with a window. Without a platform named in the environment they
// run offscreen, so that listing the tests at build time needs no display either; the platform
// is passed to Qt as an argument, and the environment is left as it was. Death tests re-run this
// binary, so that a program end at a nested event point can be observed for real.
#include <QApplication>

#include <gtest/gtest.h>

#include <vector>

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        args.push_back(platformOption);
        args.push_back(offscreen);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    QApplication::setApplicationName(QStringLiteral("probe-console"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&count, args.data());
    return RUN_ALL_TESTS();
}
