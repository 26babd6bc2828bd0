#pragma once
// The settings of an atlas as controls, made from the command line's option
// table: a group box for each group of options, a check box for each switch,
// a line for each option with a value and a box of lines, one value a line,
// for each option that may be given several times, so that a new option
// appears here as soon as the table has it. Beside each control, the message
// the command line gives for its value, placed by the setting the error is of.

#include <QStringList>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/Options.h"
#include "studio/AtlasValues.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TValueLines;

class TSettingsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TSettingsPanel(QWidget* parent = nullptr);

  // The options given, by long name ("--size"): "" for a switch that is on.
  using TValues = TAtlasValues;
  TValues Values() const;
  // Sets every control from `values` (the others cleared) without a change
  // signal for each.
  void SetValues(const TValues& values);

  // The settings the controls give, checked as the command line checks them;
  // nothing when a value will not do, with each message shown beside its
  // control and the first in Problem().
  std::optional<TAtlasSettings> Read();
  const QString& Problem() const { return problem_; }

  // A build's failure (a fallback file that is not there, an axis the face
  // lacks) shown beside the control of its setting, until the next Read().
  void ShowBuildProblem(const QString& message, std::optional<TSettingId> setting);

  // The control of an option ("--size"), for the tests and the keyboard.
  QWidget* Control(const std::string& name) const;

  // Gives each control's label a mnemonic of its own: the first letter of
  // its name that neither an earlier label nor `taken` (the window's own
  // mnemonics) has; a label whose letters are all taken has none.
  void SetMnemonics(const QString& taken);

  // Whether the panel has a control for the option.
  static bool Shown(const TOptionRow& row);

 signals:
  void Changed();

 private:
  struct TControl {
    const TOptionRow* Row = nullptr;
    QCheckBox* Check = nullptr;
    QLineEdit* Line = nullptr;
    TValueLines* Lines = nullptr;  // an option given several times
    // The value SetValues gave the lines, and the lines it showed: while
    // they are as shown, the value is the one given, even where lines
    // cannot hold it exactly (a line break within --chars, an empty item
    // of a list), so that a manifest keeps what the user did not edit.
    std::optional<std::string> Given;
    QStringList GivenLines;
    QLabel* Error = nullptr;
    QLabel* Label = nullptr;
  };
  // The control's value as Values() holds it; nothing when not given.
  static std::optional<std::string> ValueOf(const TControl& control);
  void ShowError(TControl& control, const QString& message);
  // The control of a setting; nullptr for none, or one the panel does not show.
  TControl* ControlOf(std::optional<TSettingId> setting);

  std::vector<TControl> controls_;
  QString problem_;
  bool quiet_ = false;
};
