#pragma once
// The settings of an atlas as controls, made from the command line's option
// table: a group box for each group of options, a check box for each switch,
// a spin box with its range for a number, a list for a choice, a line with a
// colour chooser for a colour and with a file chooser for a path, a line for
// any other value and a box of lines, one value a line, for each option that
// may be given several times, so that a new option appears here with the
// control of its kind as soon as the table has it. Beside each control, the message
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
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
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

  // The chooser beside a colour's or a path's line; nullptr for none.
  QToolButton* Chooser(const std::string& name) const;

  // Gives each control's label a mnemonic of its own: the first letter of
  // its label that neither `taken` (the window's own mnemonics) nor a label
  // given its letter before has; the most used settings choose first. A
  // label whose letters are all taken has none.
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
    QSpinBox* Spin = nullptr;       // a number with a range; its lowest: not given
    QComboBox* Choice = nullptr;    // a choice; its first item: not given
    QToolButton* Button = nullptr;  // the chooser of a colour or a path
    TValueLines* Lines = nullptr;   // an option given several times
    // The value SetValues gave the lines, and the lines it showed: while
    // they are as shown, the value is the one given, even where lines
    // cannot hold it exactly (a line break within --chars, an empty item
    // of a list, a number outside a spin box's range), so that a manifest
    // keeps what the user did not edit and its fault is still named.
    std::optional<std::string> Given;
    QStringList GivenLines;
    int GivenNumber = 0;
    QLabel* Error = nullptr;
    QLabel* Label = nullptr;
  };
  // The control's value as Values() holds it; nothing when not given.
  static std::optional<std::string> ValueOf(const TControl& control);
  void ShowError(TControl& control, const QString& message);
  QWidget* MakeInput(TControl& control, QWidget* cell);
  void Choose(TControl& control);
  // The control of a setting; nullptr for none, or one the panel does not show.
  TControl* ControlOf(std::optional<TSettingId> setting);

  std::vector<TControl> controls_;
  QString problem_;
  bool quiet_ = false;
};
