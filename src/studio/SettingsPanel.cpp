#include "studio/SettingsPanel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <string_view>

#include "studio/ValueLines.h"

namespace {

// Options that are the command line's own business or that the studio
// decides itself: where the set goes (export asks), overwriting, the report
// (always made), how a run talks and what it lists.
constexpr std::string_view kNotShown[] = {
    "--output",  "--force",      "--depfile",       "--jobs", "--report",  "--quiet",
    "--verbose", "--list-fonts", "--list-charsets", "--help", "--version",
};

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
  for (std::string_view name : kNotShown) {
    if (name == row.Name) return false;
  }
  return row.Set != nullptr;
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
  TOptionReader reader;
  bool fine = true;
  for (TControl& control : controls_) {
    QString message;
    try {
      // Each value as the manifest and the options file save it.
      if (const std::optional<std::string> joined = ValueOf(control)) {
        for (const std::string& value : ValuesOf(*control.Row, *joined)) {
          reader.Set(*control.Row, value);
        }
      }
    } catch (const ESettingsError& e) {
      message = QString::fromStdString(e.Message);
      fine = false;
    }
    ShowError(control, message);
  }
  if (!fine) return std::nullopt;
  try {
    return std::move(reader).Finish();
  } catch (const ESettingsError& e) {
    // A rule between settings: shown beside the first option it names.
    const QString message = QString::fromStdString(e.Message);
    if (TControl* named = NamedIn(message)) ShowError(*named, message);
    if (problem_.isEmpty()) problem_ = message;
    return std::nullopt;
  }
}

void TSettingsPanel::ShowBuildProblem(const QString& message) {
  if (TControl* named = NamedIn(message)) {
    named->Error->setText(message);
    named->Error->show();
  }
}

TSettingsPanel::TControl* TSettingsPanel::NamedIn(const QString& message) {
  TControl* named = nullptr;
  qsizetype first = -1;
  for (TControl& control : controls_) {
    const QString option = QString::fromUtf8(control.Row->Name);
    for (qsizetype at = message.indexOf(option); at >= 0; at = message.indexOf(option, at + 1)) {
      const qsizetype end = at + option.size();
      const bool whole = end == message.size() ||
                         !(message[end].isLetterOrNumber() || message[end] == QLatin1Char('-'));
      if (whole && (first < 0 || at < first)) {
        first = at;
        named = &control;
      }
      if (whole) break;
    }
  }
  return named;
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

const char* ValueJoiner(const TOptionRow& row) {
  const std::string_view name = row.Name;
  if (name == "--chars") return "";
  if (name == "--ranges" || name == "--axis") return ",";
  return "\n";
}

std::vector<std::string> ValuesOf(const TOptionRow& row, const std::string& value) {
  if (!row.Repeats || std::string_view(ValueJoiner(row)) != "\n") return {value};
  std::vector<std::string> values;
  std::size_t start = 0;
  for (std::size_t end; (end = value.find('\n', start)) != std::string::npos; start = end + 1) {
    values.push_back(value.substr(start, end - start));
  }
  values.push_back(value.substr(start));
  return values;
}

std::string OptionFileText(const TSettingsPanel::TValues& values) {
  std::string text;
  for (const auto& [name, joined] : values) {
    const TOptionRow* row = FindOption(name);
    if (row == nullptr || row->Value == nullptr) {
      text += name + '\n';
      continue;
    }
    for (const std::string& value : ValuesOf(*row, joined)) {
      text += name + " \"";
      for (char c : value) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
      }
      text += "\"\n";
    }
  }
  return text;
}

TSettingsPanel::TValues ValuesFromWords(const std::vector<std::string>& words) {
  TSettingsPanel::TValues values;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string name = words[i];
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const TOptionRow* row = name.starts_with("--") ? FindOption(name) : nullptr;
    if (row == nullptr || !TSettingsPanel::Shown(*row)) {
      throw ESettingsError("'" + words[i] +
                           "' is no setting of an atlas; give options such as --size 12");
    }
    if (row->Value == nullptr) {
      values[row->Name] = "";
      continue;
    }
    if (!value) {
      if (i + 1 == words.size()) {
        throw ESettingsError(std::string(row->Name) + " needs a value (" + row->Value + ")");
      }
      value = words[++i];
    }
    // A repeated option's values, held as one.
    const auto given = values.find(row->Name);
    if (row->Repeats && given != values.end()) {
      given->second += ValueJoiner(*row) + *value;
    } else {
      values[row->Name] = *value;
    }
  }
  return values;
}
