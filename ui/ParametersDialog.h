// The window's parameter dialog: edits the parameters of the network the next Reset
// builds, opens and saves them as TOML parameter files, and shows those of the current
// network beside them.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

#include "model/Parameters.h"

class KORVEL;

namespace korvel {

class ParametersDialog : public QDialog {
public:
    // A dialog whose fields hold `next`; `current` (may be null: "no network") fills the
    // read-only tab of the current network's parameters.
    ParametersDialog(const Parameters& next, const KORVEL* current, QWidget* parent = nullptr);

    // Puts every parameter of `p` into its field and clears the message.
    void ShowParameters(const Parameters& p);
    // Reads the fields into `p` (each field's text trimmed, then SetParameter) and checks
    // the whole set (CheckParameters). False, with the reason naming the parameter, the value
    // and what is allowed, when a field or the set is refused; `p` is then unchanged.
    bool ReadFields(Parameters& p, std::string& error) const;

    // The text of a parameter's field (the combo box's word for a word parameter).
    QString FieldText(const std::string& name) const;
    // Types `text` into a parameter's field (for a word parameter: picks the word, if it is
    // one of its words).
    void SetFieldText(const std::string& name, const QString& text);
    // The words a word parameter's combo box offers, in order; empty for other parameters.
    QStringList FieldWords(const std::string& name) const;
    // The default shown beside a parameter's field.
    QString DefaultText(const std::string& name) const;
    // The value of a parameter on the current network's tab ("" without a network).
    QString CurrentText(const std::string& name) const;
    // What the dialog says about the last refusal or file operation; empty when all is well.
    QString Message() const { return message_->text(); }

    // Reads a parameter file over the defaults (names it leaves out keep their defaults)
    // into the fields. False, with the reason shown in the dialog, when the file cannot be
    // read or is refused; the fields then stay as they were.
    bool OpenFile(const std::string& path);
    // Writes the fields' set as a TOML parameter file, whole or not at all. False, with the
    // reason shown in the dialog, when the set is refused or the file cannot be written;
    // the file is then left as it was.
    bool SaveFile(const std::string& path);

    // The set accepted by OK; the set the dialog started with until then.
    const Parameters& Result() const { return result_; }

    // Scale by K: puts ScaledParameters of the fields' set, K from the spin box, into the
    // fields, and says why OK would refuse the result. When a field is refused, says so
    // and leaves the fields as they were.
    void ScaleFields();
    // The spin box of Scale by K (1 … MaxScale).
    QSpinBox* ScaleFactor() const { return scale_; }

    // OK: takes the fields' set when ReadFields accepts it, otherwise shows the reason and
    // stays open.
    void accept() override;

private:
    // Adds the value field of parameter `name` (whose value in a set is `value`) to `grid`.
    template <class T>
    void AddField(const std::string& name, const T& value, QGridLayout* grid, int row);
    void ChooseFolderFor(const std::string& name);
    void ChooseAndOpen();
    void ChooseAndSave();
    void Say(const std::string& text);
    // After CortexSize was typed: a MapMargin field at the default of the last whole
    // CortexSize follows to the default of the new one (Parameters.h).
    void FollowCortexSize();

    std::map<std::string, QLineEdit*> edits_;
    std::map<std::string, QComboBox*> words_;  // the word parameters' fields
    std::map<std::string, QLabel*> defaults_;
    std::map<std::string, QLabel*> current_;
    QLabel* message_ = nullptr;
    QSpinBox* scale_ = nullptr;
    std::string lastCortexSize_;  // the CortexSize field's last text that SetParameter took
    Parameters result_;
};

// Opens the dialog over `next`, showing `current`'s parameters (may be null). On OK sets
// `next` to the accepted set and returns true; on Cancel (or a close) leaves it and
// returns false.
bool EditNextParameters(QWidget* parent, const KORVEL* current, Parameters& next);

// A short note of the parameters that differ from the defaults, in the order of the
// parameter file, such as "parameters: GammaInh 0.7, AffRadius 5"; empty for the defaults.
QString ParametersNote(const Parameters& p);

}  // namespace korvel
