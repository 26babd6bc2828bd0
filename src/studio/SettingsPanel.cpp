#include "studio/SettingsPanel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "studio/ValueLines.h"

namespace {

QString HelpOf(const TOptionRow& row) {
  return row.Help != nullptr ? QString::fromUtf8(row.Help) : QString();
}

// A repeated option's value as the panel holds it, from its lines, and back:
// the lines joined as ValueJoiner says, and split where it joins them. The
// characters of --chars are joined without a mark and stay one line.
std::string JoinedLines(const TOptionRow& row, const QStringList& lines) {
  return lines.join(QString::fromUtf8(ValueJoiner(row))).toStdString();
}

QStringList LinesOf(const TOptionRow& row, const std::string& value) {
  const QString text = QString::fromStdString(value);
  const QString joiner = QString::fromUtf8(ValueJoiner(row));
  return joiner.isEmpty() ? QStringList{text} : text.split(joiner);
}

}  // namespace

bool TSettingsPanel::Shown(const TOptionRow& row) {
  return StudioSetting(row);
}

TSettingsPanel::TSettingsPanel(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  QFormLayout* form = nullptr;
  std::optional<TOptionGroup> shown;
  for (const TOptionRow& row : OptionTable()) {
    if (!Shown(row)) continue;
    if (row.Group != shown) {
      shown = row.Group;
      auto* group = new QGroupBox(QString::fromUtf8(GroupName(row.Group)), this);
      group->setObjectName(QString::fromUtf8(GroupName(row.Group)));
      form = new QFormLayout(group);
      column->addWidget(group);
    }
    TControl control;
    control.Row = &row;
    const QString name = QString::fromUtf8(row.Name).mid(2);
    auto* cell = new QWidget(this);
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* input = nullptr;
    if (row.Value == nullptr) {
      control.Check = new QCheckBox(cell);
      connect(control.Check, &QCheckBox::toggled, this, [this] {
        if (!quiet_) emit Changed();
      });
      input = control.Check;
    } else if (row.Repeats) {
      control.Lines = new TValueLines(cell);
      control.Lines->setPlaceholderText(QString::fromUtf8(row.Value) + "\none a line");
      connect(control.Lines, &QPlainTextEdit::textChanged, this, [this] {
        if (!quiet_) emit Changed();
      });
      input = control.Lines;
    } else {
      control.Line = new QLineEdit(cell);
      control.Line->setPlaceholderText(QString::fromUtf8(row.Value));
      connect(control.Line, &QLineEdit::textChanged, this, [this] {
        if (!quiet_) emit Changed();
      });
      input = control.Line;
    }
    input->setObjectName(QString::fromUtf8(row.Name));
    input->setToolTip(HelpOf(row));
    input->setAccessibleName(name);
    cellLayout->addWidget(input);
    control.Error = new QLabel(cell);
    control.Error->setWordWrap(true);
    control.Error->setStyleSheet("color: #b00020");
    control.Error->hide();
    cellLayout->addWidget(control.Error);
    control.Label = new QLabel(name, this);
    control.Label->setBuddy(input);
    control.Label->setToolTip(HelpOf(row));
    form->addRow(control.Label, cell);
    controls_.push_back(control);
  }
  column->addStretch(1);
  SetMnemonics({});
}

void TSettingsPanel::SetMnemonics(const QString& taken) {
  QString used = taken.toLower();
  for (TControl& control : controls_) {
    QString text = QString::fromUtf8(control.Row->Name).mid(2);
    for (qsizetype at = 0; at < text.size(); ++at) {
      const QChar letter = text[at].toLower();
      if (!letter.isLetterOrNumber() || used.contains(letter)) continue;
      used += letter;
      text.insert(at, '&');
      break;
    }
    control.Label->setText(text);
  }
}

std::optional<std::string> TSettingsPanel::ValueOf(const TControl& control) {
  if (control.Check != nullptr && control.Check->isChecked()) return "";
  if (control.Line != nullptr && !control.Line->text().isEmpty()) {
    return control.Line->text().toStdString();
  }
  if (control.Lines != nullptr) {
    const QStringList lines = control.Lines->Lines();
    if (control.Given && lines == control.GivenLines) return control.Given;
    if (!lines.isEmpty()) return JoinedLines(*control.Row, lines);
  }
  return std::nullopt;
}

TSettingsPanel::TValues TSettingsPanel::Values() const {
  TValues values;
  for (const TControl& control : controls_) {
    if (std::optional<std::string> value = ValueOf(control)) {
      values[control.Row->Name] = std::move(*value);
    }
  }
  return values;
}

void TSettingsPanel::SetValues(const TValues& values) {
  quiet_ = true;
  for (TControl& control : controls_) {
    const auto found = values.find(control.Row->Name);
    if (control.Check != nullptr) control.Check->setChecked(found != values.end());
    if (control.Line != nullptr) {
      control.Line->setText(found != values.end() ? QString::fromStdString(found->second)
                                                  : QString());
    }
    if (control.Lines != nullptr) {
      const bool given = found != values.end() && !found->second.empty();
      control.Given = given ? std::optional<std::string>(found->second) : std::nullopt;
      control.Lines->SetLines(given ? LinesOf(*control.Row, found->second) : QStringList());
      control.GivenLines = control.Lines->Lines();
    }
  }
  quiet_ = false;
  emit Changed();
}

void TSettingsPanel::ShowError(TControl& control, const QString& message) {
  control.Error->setText(message);
  control.Error->setVisible(!message.isEmpty());
  if (!message.isEmpty() && problem_.isEmpty()) problem_ = message;
}

std::optional<TAtlasSettings> TSettingsPanel::Read() {
  problem_.clear();
  for (TControl& control : controls_) ShowError(control, {});
  return ReadAtlasValues(Values(), [this](const TOptionRow* row, const ESettingsError& e) {
    const QString message = QString::fromStdString(e.Message);
    // A value beside its own control; a rule between settings beside the
    // control of the setting it is of.
    TControl* control = row != nullptr ? ControlOf(row->Id) : ControlOf(e.Setting);
    if (control != nullptr) ShowError(*control, message);
    if (problem_.isEmpty()) problem_ = message;
  });
}

void TSettingsPanel::ShowBuildProblem(const QString& message, std::optional<TSettingId> setting) {
  if (TControl* control = ControlOf(setting)) {
    control->Error->setText(message);
    control->Error->show();
  }
}

TSettingsPanel::TControl* TSettingsPanel::ControlOf(std::optional<TSettingId> setting) {
  for (TControl& control : controls_) {
    if (setting && control.Row->Id == *setting) return &control;
  }
  return nullptr;
}

QWidget* TSettingsPanel::Control(const std::string& name) const {
  for (const TControl& control : controls_) {
    if (name == control.Row->Name) {
      if (control.Check != nullptr) return control.Check;
      if (control.Lines != nullptr) return control.Lines;
      return control.Line;
    }
  }
  return nullptr;
}
