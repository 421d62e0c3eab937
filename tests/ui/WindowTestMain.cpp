// The window tests start like the program: the application object first, then the same
// set-up as the application entry.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "support/TemporaryDirectory.h"
#include "ui/ApplicationSetup.h"

using namespace korvel;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Without a runtime directory Qt makes one under the temporary directory and leaves it
    // there; this one goes with the process (after the application, declared later).
    std::unique_ptr<TemporaryDirectory> runtimeDirectory;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        runtimeDirectory = std::make_unique<TemporaryDirectory>();
        setenv("XDG_RUNTIME_DIR", runtimeDirectory->Path().c_str(), 1);
    }
    QApplication application(argc, argv);
    SetUpApplication();
    return RUN_ALL_TESTS();
}
