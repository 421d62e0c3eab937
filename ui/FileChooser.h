// Asking the user which file to read or write: a file dialog, or a stand-in that tests
// put in its place so that no dialog ever blocks them.
#pragma once

#include <functional>
#include <string>

namespace korvel {

// Open and Save ask for a file, Folder for an existing folder (the filter and suffix unused).
enum class FileUse { Open, Save, Folder };

// What the window asks for: the use, the dialog's title, its name filter (for example
// "Networks (*.korvel)") and the suffix given to a name typed without one.
struct FileRequest {
    FileUse use;
    std::string title;
    std::string filter;
    std::string suffix;
};

// Answers a request with a path, or an empty string when the user cancelled.
using FileChooser = std::function<std::string(const FileRequest& request)>;

// Puts `chooser` in place of the file dialog; an empty chooser restores the dialog.
void SetFileChooser(FileChooser chooser);

// Asks the user (or the stand-in) for a file, or a folder for FileUse::Folder. Returns its path in the file system's
// encoding, or an empty string when the user cancelled. The dialog is modal: events
// are handled while it is open.
std::string ChooseFile(const FileRequest& request);

}  // namespace korvel
