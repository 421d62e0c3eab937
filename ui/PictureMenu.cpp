// "Save picture…", the menu of the two map pictures: the picture written to a PNG file.
#include "ui/FileChooser.h"
#include "ui/Korvelsim.h"
#include "picture/MapPicture.h"
#include "ui/MessageDisplay.h"

using namespace korvel;

void TForm1::SavePicture(const ImageControl* picture)
{
    // The picture as it was when asked for; a measurement may go on under the dialog.
    const QImage shown = picture == Map && MapLayer->Showing() ? MapLayer->Shown() : picture->Picture().copy();
    const std::string path = ChooseFile({FileUse::Save, "Save picture", "PNG pictures (*.png)", "png"});
    if (path.empty())
        return;
    std::string error;
    if (!SaveMapPicture(path, shown, error))
        ShowMessage("The picture was not saved: " + error + ".");
}
