#include <gtest/gtest.h>

#include <QCoreApplication>

// The test programs of the widget-free folders: no GUI linked, none needed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
