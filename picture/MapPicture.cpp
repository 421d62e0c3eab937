/*
 * Paints a list of unit angles as a grid of orientation cells and turns pictures into PNG files.
 * Encoding and writing are separate steps: SaveMapPicture has EncodePng build the whole file in
 * memory and only then passes the bytes to SaveFileBytes, so a picture that cannot be encoded
 * touches no file.
 */
#include "picture/MapPicture.h"

#include <QBuffer>
#include <QImageWriter>
#include <cstdio>

#include "picture/Canvas.h"
#include "picture/OrientationCell.h"
#include "model/OutputFile.h"

namespace korvel {

QImage PaintMapPicture(const std::vector<float>& angles, int margin, int cortexSize, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Colour::White);
    Canvas canvas(picture);
    const int side = cortexSize - 2 * margin;
    // Whole pixels a cell: 384 pixels over 36 units give 10, and the 24 pixels left over stay
    // white. cortexSize must exceed 2·margin, or this divides by zero.
    const int cellSize = width / side;
    std::size_t i = 0;
    // One index runs through the list in row-major order; a list that is too short leaves the
    // remaining cells white.
    for (int row = margin; row < cortexSize - margin; ++row)
        for (int col = margin; col < cortexSize - margin && i < angles.size(); ++col, ++i)
            PaintOrientationCell(canvas, cellSize, margin, row, col, angles[i]);
    return picture;
}

bool SaveMapPicture(const std::string& path, const QImage& picture, std::string& error)
{
    QByteArray png;
    return EncodePng(path, picture, png, error) && SaveFileBytes(path, png, error);
}

bool EncodePng(const std::string& path, const QImage& picture, QByteArray& png, std::string& error)
{
    png.clear();
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) {
        error = "cannot write " + path + ": " + writer.errorString().toStdString();
        return false;
    }
    return true;
}

bool SaveFileBytes(const std::string& path, const QByteArray& bytes, std::string& error)
{
    ReplacingFile file(path, "wb");
    if (!file.Stream()) {
        error = file.Error();
        return false;
    }
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file.Stream());
    if (!file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
}

}  // namespace korvel
