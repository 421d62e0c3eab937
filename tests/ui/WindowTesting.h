// What the window tests share: a scratch working directory per test, a pump hook that
// lets a test act from inside a running computation, a recorder in place of the message
// box, and the main window created as the application entry creates it.
#pragma once

#include <QImage>
#include <QMenu>
#include <QRgb>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"
#include "support/FileSizeLimit.h"
#include "ui/FileChooser.h"
#include "ui/Korvelsim.h"
#include "ui/ParametersDialog.h"
#include "model/Parallel.h"

using namespace korvel;

// The file's whole content, or "<missing>" when it does not exist.
std::string ReadFile(const std::string& path);
// Writes `content` to `path`.
void WriteFile(const std::string& path, const std::string& content);

// Writes an 8-bit grey PGM picture (P5) of `width` × `height` pixels whose pixel at
// (row, col) is `grey(row, col)`.
void WritePgm(const std::string& path, int width, int height, const std::function<unsigned char(int row, int col)>& grey);

// The float test angle k·pi/24, as the model holds it.
inline float AngleOfTestIndex(int k) { return static_cast<float>(k * 3.141592653589793 / 24); }

// How the map shows test angle k: the grey level of the cell and the colour of the line.
struct AngleLook {
    int k;
    int grey;
    QRgb line;
};
inline const AngleLook AngleTable[24] = {
    {0, 0, Colour::Yellow},    {1, 21, Colour::Yellow},   {2, 42, Colour::Yellow},   {3, 63, Colour::Yellow},
    {4, 85, Colour::Yellow},   {5, 106, Colour::Yellow},  {6, 127, Colour::Yellow},  {7, 148, Colour::Yellow},
    {8, 170, Colour::Yellow},  {9, 191, Colour::Yellow},  {10, 212, Colour::Black},  {11, 233, Colour::Black},
    {12, 254, Colour::Black},  {13, 233, Colour::Black},  {14, 212, Colour::Black},  {15, 191, Colour::Yellow},
    {16, 169, Colour::Yellow}, {17, 148, Colour::Yellow}, {18, 127, Colour::Yellow}, {19, 106, Colour::Yellow},
    {20, 85, Colour::Yellow},  {21, 63, Colour::Yellow},  {22, 42, Colour::Yellow},  {23, 21, Colour::Yellow},
};

// Gives unit (row, col) weights that make it prefer test angle k: its left afferent
// weights are the test spot of angle k at its retinal centre, scaled so that the spot
// drives it to 0.4, well inside the response's linear range.
void MakeUnitPrefer(KORVEL& net, int row, int col, int k);

// Checks that lines[first] … lines[first + 36] are one selectivity block: the header,
// then 36 lines of 36 fields "d.ddd " each.
void ExpectSelectivityBlock(const std::vector<std::string>& lines, std::size_t first);
// How many selectivity blocks `log` holds.
int CountBlocks(const std::string& log);
// The iteration lines of `log`, in order.
std::vector<std::string> IterationLines(const std::string& log);
// The maps of the selectivity blocks of `log`, in order: each field read back as the
// float test angle k·pi/24 that prints as it ("%5.3f"), rows 18 … 53, columns within
// a row; a field that is no test angle fails the test.
std::vector<std::vector<float>> LogMaps(const std::string& log);

// Presses `key` (for example Ctrl+S) on the main window, as the user would with the
// window active: the key goes through the window's shortcuts.
void PressKey(QKeyCombination key);

// Right-clicks `picture` as the user would and, once its menu is open, hands the menu
// to `act` (from inside the menu's own event loop); closes the menu if `act` left it
// open. Returns whether a menu opened.
bool WithPictureMenu(ImageControl* picture, const std::function<void(QMenu& menu)>& act);
// Right-clicks `picture` as the user would and picks `entry` from the menu that
// opens. Returns the menu's entries, in order.
std::vector<std::string> PickFromPictureMenu(ImageControl* picture, const QString& entry);

// Runs `act` on the parameter dialog once it is open and modal (from inside its own
// event loop); closes it with Cancel if `act` left it open. The returned timer watches
// until then and deletes itself.
QTimer* WithOpenDialog(const std::function<void(ParametersDialog&)>& act);
// Makes `p` the set of the next Reset as the user does: the parameter dialog, filled
// with `p`, accepted.
void AcceptNextParameters(const Parameters& p);

// The names in the working directory, sorted.
std::vector<std::string> DirectoryEntries();

// The model on one thread for the lifetime of this object, where it pumps exactly as
// often as the reference does: once per unit constructed and once per unit response.
class OneComputeThread {
public:
    OneComputeThread();
    ~OneComputeThread();

private:
    int previous_;
};

class WindowTestBase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the main window as the application entry does (runs FormCreate).
    void CreateForm();
    // The run log as it stands, with the stream's buffer written out first.
    std::string RunLog() const;
    // The pixels of a picture, for comparing two pictures.
    static QImage PictureOf(const ImageControl* control) { return control->Picture().copy(); }

    // Called at every pump of the model and of the window while set.
    std::function<void()> onPump;
    long pumps = 0;
    // Every message shown, in order.
    std::vector<std::string> messages;
    // Every file asked for, in order, and the path each such request is answered with
    // (empty: the user cancels).
    std::vector<FileRequest> fileRequests;
    std::string chosenFile;

private:
    korvel::NetworkFactory previousNetworkHook_ = nullptr;
    std::filesystem::path previousDirectory_;
    std::unique_ptr<TemporaryDirectory> scratch_;  // the working directory while the test runs
};

// Tests that start with the window created.
class WindowTest : public WindowTestBase {
protected:
    void SetUp() override
    {
        WindowTestBase::SetUp();
        CreateForm();
        ASSERT_NE(Model, nullptr);
    }
};
