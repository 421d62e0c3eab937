// korvel: the simulator window. Takes no arguments that it uses; returns 0.
#include <QApplication>

#include "ui/ApplicationSetup.h"
#include "ui/HandlerGuard.h"
#include "ui/Korvelsim.h"
#include "ui/MessageDisplay.h"

using namespace korvel;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    try {
        SetUpApplication();
        new TForm1;  // sets Form1 and runs FormCreate
        QApplication::exec();
        delete Form1;
    } catch (...) {
        ShowException(AsException(std::current_exception()));
    }
    return 0;
}
