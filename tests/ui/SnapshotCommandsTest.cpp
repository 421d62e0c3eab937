// Ctrl+S and Ctrl+O in the window: a saved network loads back in place of the current
// one as Reset would put one there; both keys are refused during a computation; a file
// that is no sound snapshot is refused with its reason and changes nothing.
#include <filesystem>

#include "picture/MapPicture.h"
#include "WindowTesting.h"
#include "model/Random.h"

using namespace korvel;

namespace {
constexpr QKeyCombination SaveKey = Qt::CTRL | Qt::Key_S;
constexpr QKeyCombination LoadKey = Qt::CTRL | Qt::Key_O;
// A snapshot with the default parameters.
constexpr std::uintmax_t SnapshotBytes = 9494512;

// Clicks Stop from inside the training once the network has reached `steps` iterations.
std::function<void()> StopAt(int steps)
{
    // The hook stays in place once the step is reached, so later pumps click Stop again, even
    // during the closing measurement. The null test keeps it usable while there is no network.
    return [steps] {
        if (Model && Model->StepCount >= steps)
            Form1->Stop->click();
    };
}

// Every weight of the network at its window positions, afferent and lateral.
std::vector<float> WindowWeights(const KORVEL& net)
{
    // The visiting order is fixed, so two vectors from networks of the same size can be compared
    // element by element. Array elements outside a unit's First to Last range are left out: a
    // difference there does not count.
    std::vector<float> weights;
    for (int r = 0; r < net.CortexSize; ++r)
        for (int c = 0; c < net.CortexSize; ++c) {
            for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a)
                for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b) {
                    weights.push_back(net.AffLeft[r][c][a][b]);
                    weights.push_back(net.AffRight[r][c][a][b]);
                }
            for (int k = net.LatFirst(r); k <= net.LatLast(r); ++k)
                for (int l = net.LatFirst(c); l <= net.LatLast(c); ++l)
                    weights.push_back(net.Lateral[r][c][k][l]);
        }
    return weights;
}

using SnapshotKeys = WindowTest;

TEST_F(SnapshotKeys, SavedNetworkLoadsBackInPlaceOfTheCurrentOneAndTrainsOnAsItWould)
{
    // Two iterations leave two maps in the run log: the one measured after Reset and the one that
    // closes the training. The load below must bring back the first into FirstMap and the second
    // into Map.
    onPump = StopAt(2);
    Form1->Start->click();
    onPump = nullptr;
    const std::string savedRunLog = RunLog();
    const std::vector<std::vector<float>> maps = LogMaps(savedRunLog);
    ASSERT_EQ(maps.size(), 2u);
    const QImage firstMap = PictureOf(Form1->FirstMap);
    const std::vector<float> weights = WindowWeights(*Model);
    // Taken after training and before saving. It is compared three times: saving must not move it,
    // Reset must, and loading must put it back.
    const std::uint32_t generator = RandomState();

    chosenFile = "net.korvel";
    PressKey(SaveKey);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].use, FileUse::Save);
    EXPECT_EQ(fileRequests[0].suffix, "korvel");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(std::filesystem::file_size("net.korvel"), SnapshotBytes);
    EXPECT_EQ(RandomState(), generator) << "saving draws nothing";

    // What the saved network does next, for the loaded one to repeat.
    onPump = StopAt(3);
    // Goes on from step 2, so this run is a single iteration. Its weights are the reference that
    // the loaded network has to reach from the same starting point.
    Form1->Start->click();
    onPump = nullptr;
    const std::vector<float> weightsOneStepOn = WindowWeights(*Model);

    // Reset puts another network in place and draws from the generator. The two assertions after
    // it make sure that the equalities checked after the load can come only from the file.
    Form1->Reset->click();
    ASSERT_NE(WindowWeights(*Model), weights);
    ASSERT_NE(RandomState(), generator);

    PressKey(LoadKey);
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(fileRequests[1].use, FileUse::Open);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Model->StepCount, 2);
    EXPECT_EQ(WindowWeights(*Model), weights);
    EXPECT_EQ(RandomState(), generator);
    // FirstMap shows the saved first map, painted as the window paints maps.
    EXPECT_EQ(PictureOf(Form1->FirstMap), firstMap);
    EXPECT_EQ(PictureOf(Form1->FirstMap), PaintMapPicture(maps[0], 18, 72));
    // A new run log that starts with the loaded network's map: the saved network's last.
    const std::string log = RunLog();
    // rfind takes the last block heading, so the expected text is the closing measurement alone,
    // without the first block and the step records before it.
    EXPECT_EQ(log, savedRunLog.substr(savedRunLog.rfind("Selectivity testing")));
    EXPECT_EQ(PictureOf(Form1->Map), PaintMapPicture(maps[1], 18, 72));
    EXPECT_EQ(Model->LogStream, LogFile);
    EXPECT_TRUE(Form1->Start->isEnabled());

    onPump = StopAt(3);
    Form1->Start->click();
    // Equality here needs both the weights and the generator state from the file: with either one
    // wrong, the third iteration would end in other weights.
    EXPECT_EQ(WindowWeights(*Model), weightsOneStepOn) << "the generator goes on from the saved state";
    EXPECT_EQ(IterationLines(RunLog()), std::vector<std::string>{"step[2] started"});
}

TEST_F(SnapshotKeys, CancelledChoiceChangesNothing)
{
    KORVEL* const network = Model;
    const std::string log = RunLog();
    chosenFile = "";
    for (const QKeyCombination key : {SaveKey, LoadKey})
        PressKey(key);
    // Two requests show that both keys got as far as asking for a file, so what stays unchanged
    // below is due to the choice and not to keys that were ignored.
    EXPECT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(Model, network);
    EXPECT_EQ(RunLog(), log);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"log"});
}

TEST_F(SnapshotKeys, BothAreRefusedWhileTrainingRuns)
{
    chosenFile = "net.korvel";
    Form1->SaveSnapshot(Form1);  // a sound file to load, were loading allowed
    ASSERT_EQ(fileRequests.size(), 1u);
    fileRequests.clear();
    const std::string saved = ReadFile("net.korvel");
    KORVEL* const network = Model;
    bool tried = false;
    onPump = [&] {
        // The hook runs many times within an iteration, so the flag limits the attempt to one. A
        // step count of 1 places it inside the second iteration, with training surely under way.
        if (!tried && Model->StepCount == 1) {
            tried = true;
            for (const QKeyCombination key : {SaveKey, LoadKey})
                PressKey(key);
            // Direct calls go past the key handling, so the refusal must also hold inside the two
            // functions themselves.
            Form1->SaveSnapshot(Form1);
            Form1->LoadSnapshot(Form1);
            EXPECT_TRUE(fileRequests.empty()) << "no file was even asked for";
            EXPECT_EQ(Model, network);
        }
        StopAt(2)();
    };
    Form1->Start->click();
    EXPECT_TRUE(tried);
    EXPECT_EQ(Model, network);
    EXPECT_EQ(Model->StepCount, 2);
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadFile("net.korvel"), saved);
    EXPECT_EQ(CountBlocks(RunLog()), 2);
}

TEST_F(SnapshotKeys, FileThatIsNoSoundSnapshotIsRefusedWithItsReasonAndNothingChanges)
{
    chosenFile = "net.korvel";
    PressKey(SaveKey);
    const std::string good = ReadFile("net.korvel");
    ASSERT_EQ(good.size(), SnapshotBytes);
    // Works on a copy of the sound file, so each case differs from it in a single byte and no
    // change carries over to the next.
    auto changed = [&](std::size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* name;
        bool exists;
        std::string bytes;
        const char* reason;
    };
    // Flipping one bit with 0x10 gives a byte that surely differs from the saved one. Bytes 8 and
    // 28 are altered too, yet those cases expect their own reason and not the checksum's, so
    // version and sheet size must be reported in preference to a checksum mismatch.
    const Case cases[] = {
        {"missing", false, "", "No such file or directory"},
        {"not a snapshot", true, "a picture, say", "not a korvel snapshot"},
        {"truncated", true, good.substr(0, good.size() / 2), "truncated snapshot"},
        {"damaged", true, changed(100000, static_cast<char>(good[100000] ^ 0x10)),
         "damaged snapshot (checksum mismatch)"},
        {"other version", true, changed(8, 5), "snapshot format version 5"},
        {"other sheet size", true, changed(28, 64), "snapshot written for other sheet sizes"},
    };
    KORVEL* const network = Model;
    const std::string log = RunLog();
    const QImage firstMap = PictureOf(Form1->FirstMap);
    const QImage map = PictureOf(Form1->Map);
    const std::uint32_t generator = RandomState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Each case has its own file name, so the missing one really is absent: nothing wrote
        // bad-missing.korvel before.
        chosenFile = std::string("bad-") + c.name + ".korvel";
        if (c.exists)
            WriteFile(chosenFile, c.bytes);
        PressKey(LoadKey);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(chosenFile + ": " + c.reason), std::string::npos) << messages[0];
        // Compares addresses: the very same network object must still be in place, not an equal
        // one built anew.
        EXPECT_EQ(Model, network);
        EXPECT_EQ(Model->StepCount, 0);
        EXPECT_EQ(Model->LogStream, LogFile);
        EXPECT_EQ(RunLog(), log);
        EXPECT_EQ(PictureOf(Form1->FirstMap), firstMap);
        EXPECT_EQ(PictureOf(Form1->Map), map);
        EXPECT_EQ(RandomState(), generator);
        EXPECT_TRUE(Form1->Reset->isEnabled());
    }
}
}  // namespace

namespace {
TEST_F(SnapshotKeys, ASnapshotWhosePicturesAreGoneIsRefusedWithTheReasonAndTheNetworkStays)
{
    // A network trained on a folder that no longer exists, as a snapshot would record it.
    const InputParameters input = Model->Input;
    // The network itself is altered just long enough for the file to record the folder, and gets
    // its own input back before the load. The 1296 zeros are a first map of 36 by 36 cells.
    Model->Input.Input = InputKind::Images;
    Model->Input.InputImages = "pictures-gone";
    std::string error;
    ASSERT_TRUE(WriteSnapshotFile("pictures.korvel", *Model, std::vector<float>(1296, 0.0f), error)) << error;
    Model->Input = input;
    const KORVEL* before = Model;
    const std::vector<float> weights = WindowWeights(*Model);

    chosenFile = "pictures.korvel";
    PressKey(LoadKey);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The network was not loaded"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("pictures-gone"), std::string::npos) << messages[0];
    EXPECT_EQ(Model, before);
    EXPECT_EQ(Model->Input, input);
    EXPECT_EQ(WindowWeights(*Model), weights);
    EXPECT_TRUE(Form1->Start->isEnabled()) << "the window goes on";
}
}  // namespace
