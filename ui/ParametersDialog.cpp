// The parameter dialog: one row per parameter (a combo box for a word, a folder chooser
// beside a folder), the sheet and the inputs under headings, files through the file
// chooser, Scale by K, and the current network's parameters on a tab of their own.
#include "ui/ParametersDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <set>
#include <type_traits>

#include "model/Korvelmodel.h"
#include "model/NetworkMemory.h"
#include "model/OutputFile.h"
#include "ui/FileChooser.h"

namespace korvel {

namespace {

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

// The names of the parameters of the inputs, shown under a heading of their own.
std::set<std::string> InputParameterNames()
{
    std::set<std::string> names;
    InputParameters input;
    ForEachInputParameter(input, [&](const char* name, auto&) { names.insert(name); });
    return names;
}

FileRequest FolderRequest(const std::string& name)
{
    return {FileUse::Folder, "Choose the folder of " + name, "", ""};
}

}  // namespace

template <class T>
void ParametersDialog::AddField(const std::string& name, const T&, QGridLayout* grid, int row)
{
    QWidget* page = grid->parentWidget();
    if constexpr (IsWordParameter<T>) {
        auto* combo = new QComboBox(page);
        combo->setObjectName(Text(name));
        for (const auto& choice : WordsOf<T>())
            combo->addItem(QString::fromUtf8(choice.word));
        words_[name] = combo;
        grid->addWidget(combo, row, 1);
        return;
    }
    auto* edit = new QLineEdit(page);
    edit->setObjectName(Text(name));
    edits_[name] = edit;
    if constexpr (std::is_same_v<T, std::string>) {
        // A folder: typed, or chosen beside the field.
        auto* choose = new QPushButton(QStringLiteral("Choose…"), page);
        choose->setObjectName(Text(name + "Choose"));
        connect(choose, &QPushButton::clicked, this, [this, name] { ChooseFolderFor(name); });
        auto* folderRow = new QHBoxLayout;
        folderRow->addWidget(edit, 1);
        folderRow->addWidget(choose);
        grid->addLayout(folderRow, row, 1);
    } else {
        grid->addWidget(edit, row, 1);
    }
}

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

    const std::set<std::string> inputNames = InputParameterNames();
    bool sheetHeaded = false;
    bool networkHeaded = false;
    bool inputsHeaded = false;
    int row = 1;
    // The sheet and the inputs under headings of their own, on both tabs.
    const auto heading = [&](const char* text) {
        nextGrid->addWidget(HeaderLabel(text, nextPage), row, 0, 1, 3);
        currentGrid->addWidget(HeaderLabel(text, currentPage), row, 0, 1, 2);
        ++row;
    };
    Parameters fieldKinds;
    ForEachParameter(fieldKinds, [&](const char* field, const auto& value) {
        const std::string name = field;
        if (IsSheetParameter(name) && !sheetHeaded) {
            sheetHeaded = true;
            heading("Sheet");
        }
        if (!IsSheetParameter(name) && !inputNames.count(name) && !networkHeaded) {
            networkHeaded = true;
            heading("Network");
        }
        if (inputNames.count(name) && !inputsHeaded) {
            inputsHeaded = true;
            heading("Inputs");
        }
        nextGrid->addWidget(new QLabel(Text(name), nextPage), row, 0);
        AddField(name, value, nextGrid, row);
        auto* byDefault = new QLabel(Text(ParameterText(DefaultParameters, name)), nextPage);
        defaults_[name] = byDefault;
        nextGrid->addWidget(byDefault, row, 2);

        currentGrid->addWidget(new QLabel(Text(name), currentPage), row, 0);
        auto* now = new QLabel(current ? Text(ParameterText(currentSet, name)) : QString(), currentPage);
        now->setTextInteractionFlags(Qt::TextSelectableByMouse);
        current_[name] = now;
        currentGrid->addWidget(now, row, 1);
        ++row;
    });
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
    scale_ = new QSpinBox(this);
    scale_->setObjectName(QStringLiteral("ScaleFactor"));
    scale_->setRange(1, MaxScale);
    scale_->setValue(2);
    auto* scale = new QPushButton(QStringLiteral("Scale by K"), this);
    scale->setToolTip(QStringLiteral("The same network K times denser: the sheets, the map margin, the radii and "
                                     "the spot sigmas times K, the learning rates divided by K²"));
    connect(scale, &QPushButton::clicked, this, [this] { ScaleFields(); });
    connect(edits_.at("CortexSize"), &QLineEdit::textEdited, this, [this] { FollowCortexSize(); });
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
    buttonRow->addWidget(new QLabel(QStringLiteral("K"), this));
    buttonRow->addWidget(scale_);
    buttonRow->addWidget(scale);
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
    for (auto& [name, combo] : words_)
        combo->setCurrentText(Text(ParameterText(p, name)));
    lastCortexSize_ = ParameterText(p, "CortexSize");
    message_->clear();
}

void ParametersDialog::FollowCortexSize()
{
    Parameters p;
    std::string ignored;
    const std::string typed = FieldText("CortexSize").trimmed().toStdString();
    if (!SetParameter(p, "CortexSize", lastCortexSize_, ignored) ||
        !SetParameter(p, "MapMargin", FieldText("MapMargin").trimmed().toStdString(), ignored) ||
        !SetParameter(p, "CortexSize", typed, ignored))
        return;
    SetFieldText("MapMargin", Text(ParameterText(p, "MapMargin")));
    lastCortexSize_ = typed;
}

void ParametersDialog::ScaleFields()
{
    Parameters read = result_;
    for (const std::string& name : ParameterNames()) {
        std::string error;
        if (!SetParameter(read, name, FieldText(name).trimmed().toStdString(), error)) {
            Say("Not scaled: " + error + ".");
            return;
        }
    }
    const int k = scale_->value();
    const Parameters scaled = ScaledParameters(read, k);
    ShowParameters(scaled);
    if (const std::string fault = CheckParameters(scaled); !fault.empty())
        Say("Scaled by " + std::to_string(k) + ", but OK refuses it: " + fault + ".");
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
        error = CheckInputs(read, read.RetinaSize);
    if (error.empty())
        error = MemoryFault(read, WeightCopies::Both);  // the window's run holds both copies
    if (!error.empty())
        return false;
    p = read;
    return true;
}

QString ParametersDialog::FieldText(const std::string& name) const
{
    if (const auto combo = words_.find(name); combo != words_.end())
        return combo->second->currentText();
    const auto edit = edits_.find(name);
    return edit == edits_.end() ? QString() : edit->second->text();
}

void ParametersDialog::SetFieldText(const std::string& name, const QString& text)
{
    if (const auto combo = words_.find(name); combo != words_.end()) {
        if (const int index = combo->second->findText(text); index >= 0)
            combo->second->setCurrentIndex(index);
        return;
    }
    if (const auto edit = edits_.find(name); edit != edits_.end())
        edit->second->setText(text);
}

QStringList ParametersDialog::FieldWords(const std::string& name) const
{
    QStringList words;
    if (const auto combo = words_.find(name); combo != words_.end())
        for (int i = 0; i < combo->second->count(); ++i)
            words << combo->second->itemText(i);
    return words;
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
    std::string fault = CheckParameters(read);
    if (fault.empty())
        fault = CheckInputs(read, read.RetinaSize);
    if (!fault.empty())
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

void ParametersDialog::ChooseFolderFor(const std::string& name)
{
    const std::string folder = ChooseFile(FolderRequest(name));
    if (!folder.empty())
        SetFieldText(name, QString::fromStdString(folder));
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
