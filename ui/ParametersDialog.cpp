// The parameter dialog: one row per parameter, files through the file chooser, and the
// current network's parameters on a tab of their own.
#include "ui/ParametersDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/Korvelmodel.h"
#include "model/OutputFile.h"
#include "ui/FileChooser.h"

namespace korvel {

namespace {

constexpr RightEyeInput EyeInputs[] = {RightEyeInput::Dark, RightEyeInput::Same, RightEyeInput::Independent};

QString Text(const std::string& text) { return QString::fromStdString(text); }

FileRequest ParameterFileRequest(FileUse use)
{
    return {use, use == FileUse::Save ? "Save parameters" : "Open parameters", "Parameter files (*.toml)", "toml"};
}

QLabel* HeaderLabel(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

ParametersDialog::ParametersDialog(const Parameters& next, const KORVEL* current, QWidget* parent)
    : QDialog(parent), result_(next)
{
    setWindowTitle(QStringLiteral("Parameters"));
    auto* tabs = new QTabWidget(this);

    // The next network's parameters: name, editable value, default.
    auto* nextPage = new QWidget(tabs);
    auto* nextGrid = new QGridLayout(nextPage);
    nextGrid->addWidget(HeaderLabel("Parameter", nextPage), 0, 0);
    nextGrid->addWidget(HeaderLabel("Value", nextPage), 0, 1);
    nextGrid->addWidget(HeaderLabel("Default", nextPage), 0, 2);
    // The current network's parameters, read only.
    auto* currentPage = new QWidget(tabs);
    auto* currentGrid = new QGridLayout(currentPage);
    currentGrid->addWidget(HeaderLabel("Parameter", currentPage), 0, 0);
    currentGrid->addWidget(HeaderLabel("Value", currentPage), 0, 1);
    const Parameters currentSet = current ? ParametersOf(*current) : Parameters{};

    int row = 1;
    for (const std::string& name : ParameterNames()) {
        nextGrid->addWidget(new QLabel(Text(name), nextPage), row, 0);
        if (name == "RightEye") {
            rightEye_ = new QComboBox(nextPage);
            for (RightEyeInput eye : EyeInputs)
                rightEye_->addItem(QString::fromUtf8(RightEyeWord(eye)));
            nextGrid->addWidget(rightEye_, row, 1);
        } else {
            auto* edit = new QLineEdit(nextPage);
            edit->setObjectName(Text(name));
            edits_[name] = edit;
            nextGrid->addWidget(edit, row, 1);
        }
        auto* byDefault = new QLabel(Text(ParameterText(DefaultParameters, name)), nextPage);
        defaults_[name] = byDefault;
        nextGrid->addWidget(byDefault, row, 2);

        currentGrid->addWidget(new QLabel(Text(name), currentPage), row, 0);
        auto* now = new QLabel(current ? Text(ParameterText(currentSet, name)) : QString(), currentPage);
        now->setTextInteractionFlags(Qt::TextSelectableByMouse);
        current_[name] = now;
        currentGrid->addWidget(now, row, 1);
        ++row;
    }
    if (!current)
        currentGrid->addWidget(new QLabel(QStringLiteral("There is no network."), currentPage), row, 0, 1, 2);
    nextGrid->setRowStretch(row + 1, 1);
    currentGrid->setRowStretch(row + 1, 1);
    tabs->addTab(nextPage, QStringLiteral("Next network (Reset)"));
    tabs->addTab(currentPage, QStringLiteral("Current network"));

    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #b00000"));

    auto* open = new QPushButton(QStringLiteral("Open…"), this);
    auto* save = new QPushButton(QStringLiteral("Save…"), this);
    auto* defaults = new QPushButton(QStringLiteral("Defaults"), this);
    connect(open, &QPushButton::clicked, this, [this] { ChooseAndOpen(); });
    connect(save, &QPushButton::clicked, this, [this] { ChooseAndSave(); });
    connect(defaults, &QPushButton::clicked, this, [this] { ShowParameters(DefaultParameters); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(open);
    buttonRow->addWidget(save);
    buttonRow->addWidget(defaults);
    buttonRow->addStretch(1);
    buttonRow->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(message_);
    layout->addLayout(buttonRow);

    ShowParameters(next);
}

void ParametersDialog::ShowParameters(const Parameters& p)
{
    for (auto& [name, edit] : edits_)
        edit->setText(Text(ParameterText(p, name)));
    rightEye_->setCurrentText(QString::fromUtf8(RightEyeWord(p.RightEye)));
    message_->clear();
}

bool ParametersDialog::ReadFields(Parameters& p, std::string& error) const
{
    Parameters read = p;
    for (const std::string& name : ParameterNames()) {
        if (!SetParameter(read, name, FieldText(name).trimmed().toStdString(), error))
            return false;
    }
    error = CheckParameters(read);
    if (error.empty())
        error = CheckInputs(read, RetinaSide);
    if (!error.empty())
        return false;
    p = read;
    return true;
}

QString ParametersDialog::FieldText(const std::string& name) const
{
    if (name == "RightEye")
        return rightEye_->currentText();
    const auto edit = edits_.find(name);
    return edit == edits_.end() ? QString() : edit->second->text();
}

void ParametersDialog::SetFieldText(const std::string& name, const QString& text)
{
    if (name == "RightEye") {
        if (const int index = rightEye_->findText(text); index >= 0)
            rightEye_->setCurrentIndex(index);
        return;
    }
    if (const auto edit = edits_.find(name); edit != edits_.end())
        edit->second->setText(text);
}

QString ParametersDialog::DefaultText(const std::string& name) const
{
    const auto label = defaults_.find(name);
    return label == defaults_.end() ? QString() : label->second->text();
}

QString ParametersDialog::CurrentText(const std::string& name) const
{
    const auto label = current_.find(name);
    return label == current_.end() ? QString() : label->second->text();
}

bool ParametersDialog::OpenFile(const std::string& path)
{
    Parameters read = DefaultParameters;
    std::string error;
    if (!ReadParameterFile(path, read, error)) {
        Say("The parameters were not opened: " + error + ".");
        return false;
    }
    ShowParameters(read);
    // A set OK would refuse is still shown, so that it can be mended.
    if (const std::string fault = CheckParameters(read); !fault.empty())
        Say("Opened " + path + ", but OK refuses it: " + fault + ".");
    return true;
}

bool ParametersDialog::SaveFile(const std::string& path)
{
    Parameters set = DefaultParameters;
    std::string error;
    if (!ReadFields(set, error)) {
        Say("The parameters were not saved: " + error + ".");
        return false;
    }
    ReplacingFile file(path);
    if (file.Stream())
        std::fputs(ParametersToml(set).c_str(), file.Stream());
    if (!file.Commit()) {
        Say("The parameters were not saved: " + file.Error() + ".");
        return false;
    }
    message_->clear();
    return true;
}

void ParametersDialog::accept()
{
    Parameters set = result_;
    std::string error;
    if (!ReadFields(set, error)) {
        Say("Not accepted: " + error + ".");
        return;
    }
    result_ = set;
    QDialog::accept();
}

void ParametersDialog::ChooseAndOpen()
{
    const std::string path = ChooseFile(ParameterFileRequest(FileUse::Open));
    if (!path.empty())
        OpenFile(path);
}

void ParametersDialog::ChooseAndSave()
{
    const std::string path = ChooseFile(ParameterFileRequest(FileUse::Save));
    if (!path.empty())
        SaveFile(path);
}

void ParametersDialog::Say(const std::string& text) { message_->setText(Text(text)); }

bool EditNextParameters(QWidget* parent, const KORVEL* current, Parameters& next)
{
    ParametersDialog dialog(next, current, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    next = dialog.Result();
    return true;
}

QString ParametersNote(const Parameters& p)
{
    QString differing;
    for (const std::string& name : ParameterNames()) {
        const std::string value = ParameterText(p, name);
        if (value == ParameterText(DefaultParameters, name))
            continue;
        if (!differing.isEmpty())
            differing += QStringLiteral(", ");
        differing += Text(name + " " + value);
    }
    return differing.isEmpty() ? QString() : QStringLiteral("parameters: ") + differing;
}

}  // namespace korvel
