// The window tests start like the program: the application object first, then the same
// set-up as the application entry.
#include <QApplication>
#include <gtest/gtest.h>

#include "ui/ApplicationSetup.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    SetUpApplication();
    return RUN_ALL_TESTS();
}
