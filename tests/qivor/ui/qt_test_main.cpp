// main() of the window tests: one QApplication for the whole program, offscreen
// unless the environment names another platform (the test listing runs without
// the test's environment).
#include <gtest/gtest.h>

#include <QApplication>

// Qt keeps some allocations until the process ends.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
