// korvel-screenshot OUT.png [STEPS] [SEED]: the window on the display it is given (the xcb
// platform under Xvfb, see tools/window-screenshot.sh), a network from SEED trained STEPS
// iterations, the grating map in colour, and a click on a cell of the right map, which opens
// the unit inspector on that unit. Prints "clicked unit (r, c)" and "inspector unit (r, c)",
// saves a screenshot of the window to OUT.png and returns 0 when the inspector shows the
// clicked unit and the picture was saved, 1 otherwise, 2 on bad arguments.
// KORVEL_SCREENSHOT_VIEW (grey, spot, grating, selectivity, ocular; default grating) chooses
// the map view and KORVEL_SCREENSHOT_SHOWLAT=X outlines the centre unit's lateral
// connections above the threshold X (Show Lat), for the tutorial's pictures
// (docs/make-docs.sh). KORVEL_SCREENSHOT_SCALE=K trains the network of the default parameters
// scaled by K (the parameter dialog's Scale by K) and clicks the same place of the map.
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/Random.h"
#include "ui/ApplicationSetup.h"
#include "ui/EventPump.h"
#include "ui/Korvelsim.h"
#include "picture/MapViews.h"

using namespace korvel;

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: korvel-screenshot OUT.png [STEPS] [SEED]\n");
        return 2;
    }
    const std::string out = argv[1];
    const int steps = argc > 2 ? std::atoi(argv[2]) : 3000;
    const auto seed = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 7);
    MapView view = MapView::GratingColour;
    if (const char* name = std::getenv("KORVEL_SCREENSHOT_VIEW")) {
        const struct {
            const char* word;
            MapView mapView;
        } views[] = {{"grey", MapView::Grey},
                     {"spot", MapView::SpotColour},
                     {"grating", MapView::GratingColour},
                     {"selectivity", MapView::Selectivity},
                     {"ocular", MapView::OcularDominance}};
        bool known = false;
        for (const auto& choice : views)
            if (std::strcmp(name, choice.word) == 0) {
                view = choice.mapView;
                known = true;
            }
        if (!known) {
            std::fprintf(stderr, "korvel-screenshot: unknown KORVEL_SCREENSHOT_VIEW %s\n", name);
            return 2;
        }
    }
    QApplication application(argc, argv);
    SetUpApplication();
    new TForm1;
    if (const char* scale = std::getenv("KORVEL_SCREENSHOT_SCALE"); scale && *scale) {
        const int k = std::atoi(scale);
        if (k < 1 || k > MaxScale || !CheckParameters(ScaledParameters(DefaultParameters, k)).empty()) {
            std::fprintf(stderr, "korvel-screenshot: KORVEL_SCREENSHOT_SCALE %s gives no network\n", scale);
            delete Form1;
            return 2;
        }
        Form1->SetNextParameters(ScaledParameters(DefaultParameters, k));
    }
    RandomSeed(seed);
    Form1->Reset->click();
    // Stop once the network has trained its steps; the timer fires from the training's pumps.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [steps] {
        if (Model && Model->StepCount >= steps)
            Form1->Stop->click();
    });
    stopper.start(5);
    if (steps > 0)
        Form1->Start->click();
    stopper.stop();
    Form1->SetMapView(view);
    if (const char* threshold = std::getenv("KORVEL_SCREENSHOT_SHOWLAT"); threshold && *threshold) {
        Form1->Range->setText(QString::fromUtf8(threshold));
        Form1->ShowLat->click();
    }

    // Unit (29, 40) of the default map, at the same place of a map of another size.
    const int side = Model->CortexSize - 2 * MapMargin, s = MapCellPixels(side);
    const int row = MapMargin + 11 * side / DefaultMapSide, col = MapMargin + 22 * side / DefaultMapSide;
    const QPoint cell = Form1->Map->PointOf(QPoint((row - MapMargin) * s + s / 2, (col - MapMargin) * s + s / 2)).toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, cell, Form1->Map->mapToGlobal(cell), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Form1->Map, &press);
    // Let the window and its new panel lay out and paint.
    for (int i = 0; i < 50; ++i) {
        ProcessPendingEvents();
        QThread::msleep(10);
    }
    std::printf("clicked unit (%d, %d)\n", row, col);
    std::printf("inspector unit (%d, %d)\n", Form1->Inspector->Row(), Form1->Inspector->Col());
    const bool inspected = Form1->Inspector->isVisible() && Form1->Inspector->Row() == row && Form1->Inspector->Col() == col;
    const QPixmap shot = Form1->screen()->grabWindow(Form1->winId());
    const bool saved = !shot.isNull() && shot.save(QString::fromStdString(out), "PNG");
    std::printf("screenshot %s %dx%d\n", saved ? "saved" : "failed", shot.width(), shot.height());
    delete Form1;
    return inspected && saved ? 0 : 1;
}
