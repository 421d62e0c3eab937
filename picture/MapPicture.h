// Whole orientation maps as pictures, painted exactly as the window paints them, and
// written to PNG files. Needs Qt's image module only, not its widgets.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace korvel {

// A width × height white picture with the cell of every measured unit painted in: `angles`
// as a map measurement returns them (unit rows `margin` … cortexSize − margin − 1, columns
// ascending within a row), cell size width div (cortexSize − 2·margin).
QImage PaintMapPicture(const std::vector<float>& angles, int margin, int cortexSize, int width = 384,
                       int height = 384);

// Writes `picture` as a PNG file under a temporary name (opened through OpenFileHook)
// and renames it into place when complete, so a failure never leaves part of it under
// the final name. On failure returns false with the reason, naming the file, in `error`.
bool SaveMapPicture(const std::string& path, const QImage& picture, std::string& error);

// The PNG encoding of `picture`, as SaveMapPicture writes it. False, with the reason
// naming `path` in `error`, when it cannot be encoded.
bool EncodePng(const std::string& path, const QImage& picture, QByteArray& png, std::string& error);

// Writes `bytes` to `path` as SaveMapPicture writes a picture: under a temporary name,
// renamed into place when complete.
bool SaveFileBytes(const std::string& path, const QByteArray& bytes, std::string& error);

}  // namespace korvel
