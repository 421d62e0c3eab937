#include "MapPicture.h"

#include <QFile>
#include <QImageWriter>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "Canvas.h"
#include "OrientationCell.h"

QImage PaintMapPicture(const std::vector<float>& angles, int margin, int cortexSize, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Colour::White);
    Canvas canvas(picture);
    const int side = cortexSize - 2 * margin;
    const int cellSize = width / side;
    std::size_t i = 0;
    for (int row = margin; row < cortexSize - margin; ++row)
        for (int col = margin; col < cortexSize - margin && i < angles.size(); ++col, ++i)
            PaintOrientationCell(canvas, cellSize, margin, row, col, angles[i]);
    return picture;
}

bool SaveMapPicture(const std::string& path, const QImage& picture, std::string& error)
{
    const QString finalName = QString::fromStdString(path);
    const QString temporaryName = finalName + "." + QString::number(getpid()) + ".part";
    QImageWriter writer(temporaryName, "png");
    if (!writer.write(picture)) {
        error = "cannot write " + path + ": " + writer.errorString().toStdString();
        QFile::remove(temporaryName);
        return false;
    }
    if (std::rename(temporaryName.toLocal8Bit().constData(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        QFile::remove(temporaryName);
        return false;
    }
    return true;
}
