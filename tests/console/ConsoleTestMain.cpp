// The window tests need a QApplication. Without a platform named in the environment they run
// offscreen, so that listing the tests at build time needs no display either.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("probe-console"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
