#pragma once
// The save-file dialog: one file, no overwrite question of its own, no default
// extension, the platform's own title. It opens in the folder of the last
// name chosen in it, at first in the working folder.

#include <QString>
#include <string>

class QWidget;

class TSaveDialog {
 public:
  // "description|pattern" pairs, separated by "|"; the first is selected.
  std::string Filter;
  // The proposed name before Execute, the chosen path with its folders after.
  std::string FileName;

  // The name buffer holds this many characters, the terminating zero included:
  // a longer proposal is cut, a longer choice fails.
  static constexpr std::size_t kMaxPath = 260;

  // Shows the dialog modal over the application; true with FileName set when
  // the user confirms, false when the user cancels or the name does not fit.
  bool Execute(QWidget* owner = nullptr);

 private:
  QString folder_;
};

// Qt's filter list for a "description|pattern|..." filter text.
std::string QtNameFilters(const std::string& filter);
