// GoogleTest entry for the tests with a window. Without a platform named in the environment they
// run offscreen, so that listing the tests at build time needs no display either; the platform
// is passed to Qt as an argument, and the environment is left as it was. Death tests re-run this
// binary, so that a program end at a nested event point can be observed for real.
#include "OffscreenUnlessNamed.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    probe::test::OffscreenUnlessNamed args(argc, argv);
    QApplication app(args.count(), args.values());
    QApplication::setApplicationName(QStringLiteral("probe-console"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&args.count(), args.values());
    return RUN_ALL_TESTS();
}
