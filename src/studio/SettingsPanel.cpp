/*
 * Turns rows of the option table into input controls and carries values between them and a map
 * from option name to text. MakeInput gives each control one kind of input, and ValueOf, SetValues
 * and Control then branch on which pointer is set. SetValues writes the map into the controls,
 * Values collects it again, and Read passes that to ReadAtlasValues and places each error beside a
 * control. A value its control cannot show exactly is kept next to it and handed back until the
 * control is changed. Both an edit and a whole SetValues end in the signal Changed.
 */
#include "studio/SettingsPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>

#include "studio/ValueLines.h"

namespace {

QString HelpOf(const TOptionRow& row) {
  return row.Help != nullptr ? QString::fromUtf8(row.Help) : QString();
}

// The option's name in words: its Label, or its long name's words
// ("--font-file": "Font file").
QString LabelOf(const TOptionRow& row) {
  if (row.Label != nullptr) return QString::fromUtf8(row.Label);
  // The name is taken to begin with two dashes, which mid(2) drops; a name with nothing after them
  // gives an empty label.
  QString words = QString::fromUtf8(row.Name).mid(2).replace('-', ' ');
  if (!words.isEmpty()) words[0] = words[0].toUpper();
  return words;
}

// The tooltip: the option's name, then its help.
QString TipOf(const TOptionRow& row) {
  const QString help = HelpOf(row);
  // A switch has no Value, so its tooltip shows the bare name; other options show the name of
  // their value after it.
  const QString name = QString::fromUtf8(row.Name) +
                       (row.Value != nullptr ? " " + QString::fromUtf8(row.Value) : QString());
  return help.isEmpty() ? name : name + "\n" + help;
}

// What the value is when not given, as the help says it ("(default 14)");
// "default" where the help does not say.
QString DefaultOf(const TOptionRow& row) {
  // Takes what follows "(default " or "(default: " up to the first ")" or ";", so "(default: 4; at
  // most 16)" gives "4". Line breaks in the help become spaces first, so that a phrase broken over
  // two lines still matches.
  static const QRegularExpression said(R"(\(default:? ([^);]+))");
  const QRegularExpressionMatch match = said.match(HelpOf(row).replace('\n', ' '));
  // A long one ("the font configuration's choice") would widen its control:
  // the tooltip holds it.
  constexpr qsizetype kShortest = 18;
  // Eighteen characters still fit; the 31 of the example above do not, and the control then says
  // only "default".
  if (!match.hasMatch() || match.captured(1).size() > kShortest) return "default";
  return "default " + match.captured(1);
}

// Most used first: these settings choose their mnemonic before the others.
constexpr const char* kFirstMnemonics[] = {"--pixels",    "--chars", "--ranges", "--font",
                                           "--font-file", "--size",  "--pack",   "--output"};

// The place in kFirstMnemonics, from 0 for "--pixels" to 7 for "--output". Options outside the
// list share rank 8, so only a stable sort keeps them in the table's order.
int MnemonicRank(const TOptionRow& row) {
  int rank = 0;
  for (const char* name : kFirstMnemonics) {
    if (std::string_view(name) == row.Name) return rank;
    ++rank;
  }
  return rank;
}

// Whether a path's chooser names a file to write rather than one to read.
bool Written(const TOptionRow& row) {
  return row.Group == TOptionGroup::Output;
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
  // Splitting at an empty joiner would cut the text between its characters, so such a value stays
  // a single line.
  return joiner.isEmpty() ? QStringList{text} : text.split(joiner);
}

}  // namespace

// A row refused here gets no control: SetValues passes over a value given for it, and Values does
// not return one.
bool TSettingsPanel::Shown(const TOptionRow& row) {
  return StudioSetting(row);
}

TSettingsPanel::TSettingsPanel(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  QFormLayout* form = nullptr;
  std::optional<TOptionGroup> shown;
  for (const TOptionRow& row : OptionTable()) {
    if (!Shown(row)) continue;
    // `shown` starts empty and so differs from the first row's group, which makes sure `form`
    // exists before a row is added to it. A new box starts wherever the group changes, so the rows
    // of a group must stand together in the table; a group met again later would get a second box.
    if (row.Group != shown) {
      shown = row.Group;
      auto* group = new QGroupBox(QString::fromUtf8(GroupName(row.Group)), this);
      group->setObjectName(QString::fromUtf8(GroupName(row.Group)));
      form = new QFormLayout(group);
      column->addWidget(group);
    }
    TControl control;
    // The row's address is used for as long as the panel lives, so the table must stay in place.
    control.Row = &row;
    auto* cell = new QWidget(this);
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    // MakeInput also fills in the control's input pointer and, for some options, its Button, so it
    // has to run before the layout below and before the control is copied into controls_.
    QWidget* input = MakeInput(control, cell);
    input->setObjectName(QString::fromUtf8(row.Name));
    input->setToolTip(TipOf(row));
    input->setAccessibleName(LabelOf(row));
    if (control.Button != nullptr) {
      auto* line = new QHBoxLayout;
      line->addWidget(input, 1);
      line->addWidget(control.Button);
      cellLayout->addLayout(line);
    } else {
      cellLayout->addWidget(input);
    }
    control.Error = new QLabel(cell);
    control.Error->setWordWrap(true);
    // Its whole height, whatever the form gives the row: a wrapped message
    // is otherwise cut at its top and bottom.
    control.Error->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    control.Error->setStyleSheet("color: #b00020");
    control.Error->hide();
    cellLayout->addWidget(control.Error);
    control.Label = new QLabel(LabelOf(row), this);
    control.Label->setBuddy(input);
    control.Label->setToolTip(TipOf(row));
    form->addRow(control.Label, cell);
    controls_.push_back(control);
  }
  column->addStretch(1);
  // A first choice with no letters taken. The window calls this again with its own letters, and
  // each call starts from the plain labels.
  SetMnemonics({});
}

// The order of the tests decides the control. An option that repeats gets the box of lines even
// when it is a path or has choices, and a number whose High is not above its Low falls through to
// the list or the plain line.
QWidget* TSettingsPanel::MakeInput(TControl& control, QWidget* cell) {
  const TOptionRow& row = *control.Row;
  // SetValues raises quiet_ while it fills the controls, so their own signals are swallowed and it
  // can send a single one at the end.
  const auto changed = [this] {
    if (!quiet_) emit Changed();
  };
  if (row.Value == nullptr) {
    control.Check = new QCheckBox(cell);
    connect(control.Check, &QCheckBox::toggled, this, changed);
    return control.Check;
  }
  if (row.Repeats) {
    control.Lines = new TValueLines(cell);
    control.Lines->setPlaceholderText("one a line");
    connect(control.Lines, &QPlainTextEdit::textChanged, this, changed);
    return control.Lines;
  }
  if (row.KindOfValue() == TOptionKind::Number && row.High > row.Low) {
    // One below the range stands for "not given", shown as the default.
    control.Spin = new QSpinBox(cell);
    // For a range of 1 to 64 the box runs from 0 to 64, and at 0 it shows the special text instead
    // of a number.
    control.Spin->setRange(row.Low - 1, row.High);
    control.Spin->setSpecialValueText(DefaultOf(row));
    control.Spin->setValue(control.Spin->minimum());
    connect(control.Spin, &QSpinBox::valueChanged, this, changed);
    return control.Spin;
  }
  if (row.Choices != nullptr) {
    control.Choice = new QComboBox(cell);
    // The width follows the ten characters set below, not the longest choice, so a long word does
    // not widen the panel.
    control.Choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    control.Choice->setMinimumContentsLength(10);
    // The first item carries empty data. ValueOf reads that as not given, and SetValues finds this
    // item when the option has no value.
    control.Choice->addItem(DefaultOf(row), QString());
    for (const std::string& choice : row.Choices()) {
      const QString word = QString::fromStdString(choice);
      control.Choice->addItem(word, word);
    }
    connect(control.Choice, &QComboBox::currentIndexChanged, this, changed);
    return control.Choice;
  }
  control.Line = new QLineEdit(cell);
  control.Line->setPlaceholderText(DefaultOf(row));
  connect(control.Line, &QLineEdit::textChanged, this, changed);
  if (row.Colour || row.KindOfValue() == TOptionKind::Path) {
    control.Button = new QToolButton(cell);
    control.Button->setText("…");
    control.Button->setObjectName(QString::fromUtf8(row.Name) + "-chooser");
    control.Button->setToolTip(row.Colour ? "Choose the colour" : "Choose the file");
    // The click looks its control up by row because `control` is the constructor's local, copied
    // into controls_ later; a pointer to it would dangle by the time the button is pressed.
    const TOptionRow* shown = &row;
    connect(control.Button, &QToolButton::clicked, this, [this, shown] {
      for (TControl& each : controls_) {
        if (each.Row == shown) Choose(each);
      }
    });
  }
  return control.Line;
}

// Runs the chooser of a colour or a path and writes the result into the line, whose textChanged
// then reports it like a typed edit. Cancelling leaves the line as it was.
void TSettingsPanel::Choose(TControl& control) {
  const TOptionRow& row = *control.Row;
  if (row.Colour) {
    // The value's name says whether it has an opacity ("RRGGBB[AA]").
    const bool alpha = QString::fromUtf8(row.Value).contains("AA");
    QString text = control.Line->text();
    if (text.startsWith('#')) text.remove(0, 1);
    // Only the first six digits go to Qt, which reads eight as AARRGGBB, while the opacity stands
    // last here. With "FF800080" the colour is FF8000, and the final 80 gives an alpha of 128
    // below.
    QColor start = QColor::fromString("#" + text.left(6));
    if (!start.isValid()) start = Qt::white;
    if (alpha && text.size() == 8) start.setAlpha(text.mid(6).toInt(nullptr, 16));
    QColorDialog dialog(start, this);
    dialog.setOption(QColorDialog::ShowAlphaChannel, alpha);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(LabelOf(row));
    if (dialog.exec() != QDialog::Accepted) return;
    const QColor color = dialog.selectedColor();
    // Red 255, green 128 and blue 0 give "FF8000"; an alpha of 128 adds "80". A fully opaque
    // colour keeps the short form without an opacity.
    QString value = QString::asprintf("%02X%02X%02X", color.red(), color.green(), color.blue());
    if (alpha && color.alpha() != 255) value += QString::asprintf("%02X", color.alpha());
    control.Line->setText(value);
    return;
  }
  QFileDialog dialog(this, LabelOf(row), control.Line->text());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(Written(row) ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile lets a name be given that does not exist yet, which a file to write needs;
  // ExistingFile refuses one.
  dialog.setFileMode(Written(row) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!control.Line->text().isEmpty()) dialog.selectFile(control.Line->text());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  control.Line->setText(dialog.selectedFiles().front());
}

void TSettingsPanel::SetMnemonics(const QString& taken) {
  QString used = taken.toLower();
  std::vector<TControl*> ranked;
  for (TControl& control : controls_) ranked.push_back(&control);
  // Pointers are sorted rather than the controls, so controls_ keeps the order of the table.
  std::stable_sort(ranked.begin(), ranked.end(), [](const TControl* a, const TControl* b) {
    return MnemonicRank(*a->Row) < MnemonicRank(*b->Row);
  });
  for (TControl* each : ranked) {
    TControl& control = *each;
    QString text = LabelOf(*control.Row);
    // With "p" taken, a label "Pixels" becomes "P&ixels", and "i" is then taken for the labels
    // after it. Spaces and punctuation are passed over.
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

// An input that holds nothing falls through to the end and counts as not given; an unchecked
// switch does so too.
std::optional<std::string> TSettingsPanel::ValueOf(const TControl& control) {
  if (control.Check != nullptr && control.Check->isChecked()) return "";
  if (control.Spin != nullptr) {
    // Has to come before the test for the minimum: a number that could not be shown leaves the box
    // at its minimum and would otherwise read as not given.
    if (control.Given && control.Spin->value() == control.GivenNumber) return control.Given;
    if (control.Spin->value() == control.Spin->minimum()) return std::nullopt;
    return std::to_string(control.Spin->value());
  }
  if (control.Choice != nullptr) {
    const QString value = control.Choice->currentData().toString();
    if (!value.isEmpty()) return value.toStdString();
  }
  if (control.Line != nullptr && !control.Line->text().isEmpty()) {
    return control.Line->text().toStdString();
  }
  if (control.Lines != nullptr) {
    const QStringList lines = control.Lines->Lines();
    // Compared before joining, so that untouched lines return the original text even where joining
    // them would give another.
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

// Options missing from `values` are cleared, so the map is the panel's whole new state and not an
// addition to the old one.
void TSettingsPanel::SetValues(const TValues& values) {
  quiet_ = true;
  for (TControl& control : controls_) {
    const auto found = values.find(control.Row->Name);
    // The key's presence alone switches the box on; its text is not looked at.
    if (control.Check != nullptr) control.Check->setChecked(found != values.end());
    if (control.Line != nullptr) {
      control.Line->setText(found != values.end() ? QString::fromStdString(found->second)
                                                  : QString());
    }
    if (control.Spin != nullptr) {
      // A number the box cannot show as it is ("huge", "014", beyond its
      // range) is kept as given while the box is as it showed it.
      bool whole = false;
      const QString text =
          found != values.end() ? QString::fromStdString(found->second) : QString();
      const int number = text.toInt(&whole);
      // With a range from 1, "14" is shown as a number. "014" reads as 14 but does not print back
      // the same, and "0" equals the box's minimum, so both are kept in Given while the box stands
      // at its minimum.
      const bool exact = whole && QString::number(number) == text &&
                         number > control.Spin->minimum() && number <= control.Spin->maximum();
      control.Spin->setValue(exact ? number : control.Spin->minimum());
      control.Given = found != values.end() && !exact ? std::optional<std::string>(found->second)
                                                      : std::nullopt;
      // ValueOf compares the box with this number. Another number replaces the kept text, and
      // going back to this one brings the text back.
      control.GivenNumber = control.Spin->value();
    }
    if (control.Choice != nullptr) {
      const QString value =
          found != values.end() ? QString::fromStdString(found->second) : QString();
      int index = control.Choice->findData(value);
      if (index < 0) {
        // A value the list does not hold ("204", "cp1251", a fault to name).
        control.Choice->addItem(value, value);
        index = control.Choice->count() - 1;
      }
      control.Choice->setCurrentIndex(index);
    }
    if (control.Lines != nullptr) {
      const bool given = found != values.end() && !found->second.empty();
      control.Given = given ? std::optional<std::string>(found->second) : std::nullopt;
      control.Lines->SetLines(given ? LinesOf(*control.Row, found->second) : QStringList());
      // Read back from the box rather than taken from LinesOf, since ValueOf compares with what
      // the box itself returns.
      control.GivenLines = control.Lines->Lines();
    }
  }
  quiet_ = false;
  // Sent even when no control changed; the window relies on it to start a build for an atlas it
  // has just shown.
  emit Changed();
}

void TSettingsPanel::ShowError(TControl& control, const QString& message) {
  control.Error->setText(message);
  control.Error->setVisible(!message.isEmpty());
  // Only the first message becomes the Problem. Clearing a label with an empty message leaves the
  // Problem alone, so Read empties it separately.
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
    // An error with no control to stand beside still becomes the Problem, so that the caller has a
    // message to show.
    if (problem_.isEmpty()) problem_ = message;
  });
}

void TSettingsPanel::ShowBuildProblem(const QString& message, std::optional<TSettingId> setting) {
  if (TControl* control = ControlOf(setting)) {
    // Written to the label directly and not through ShowError, so that Problem() stays the result
    // of the last Read().
    control->Error->setText(message);
    control->Error->show();
  }
}

TSettingsPanel::TControl* TSettingsPanel::ControlOf(std::optional<TSettingId> setting) {
  // An empty `setting` matches no control and gives nullptr, so callers may pass on an error that
  // names no setting.
  for (TControl& control : controls_) {
    if (setting && control.Row->Id == *setting) return &control;
  }
  return nullptr;
}

QToolButton* TSettingsPanel::Chooser(const std::string& name) const {
  for (const TControl& control : controls_) {
    // The result is nullptr both for an unknown name and for a control that has no chooser.
    if (name == control.Row->Name) return control.Button;
  }
  return nullptr;
}

QWidget* TSettingsPanel::Control(const std::string& name) const {
  for (const TControl& control : controls_) {
    if (name == control.Row->Name) {
      if (control.Check != nullptr) return control.Check;
      if (control.Lines != nullptr) return control.Lines;
      if (control.Spin != nullptr) return control.Spin;
      if (control.Choice != nullptr) return control.Choice;
      return control.Line;
    }
  }
  return nullptr;
}
