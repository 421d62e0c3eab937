#include "ui/MessageDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace korvel {

namespace {
MessageRecorder& Recorder()
{
    static MessageRecorder recorder;
    return recorder;
}

MessageRecorder& Echo()
{
    static MessageRecorder echo;
    return echo;
}
}  // namespace

void SetMessageRecorder(MessageRecorder recorder) { Recorder() = std::move(recorder); }

void SetMessageEcho(MessageRecorder echo) { Echo() = std::move(echo); }

namespace {
void ShowBox(QMessageBox::Icon icon, const std::string& text)
{
    if (Recorder()) {
        Recorder()(text);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    QMessageBox box(icon, QStringLiteral("KORVEL model"), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
}  // namespace

void ShowMessage(const std::string& text)
{
    if (Echo())
        Echo()(text);
    ShowBox(QMessageBox::Warning, text);
}

void ShowInformation(const std::string& text) { ShowBox(QMessageBox::Information, text); }

void ShowException(const Exception& exception)
{
    ShowMessage(exception.Message().empty() ? UnexpectedErrorMessage : exception.Message());
}

}  // namespace korvel
