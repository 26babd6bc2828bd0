#pragma once
// The main window. Every setting of the atlas lives in one of its controls:
// the font in FontDialog, the background colour in the swatch sBackColor, the
// atlas width and height as the texts of cbWidth and cbHeight, the frames flag
// in cbShowRect. Every change of a setting runs the Redraw command
// (Button2Click) at once; "Save as ..." runs the Save command (Button3Click).

#include <memory>

#include "atlas/CharSize.h"
#include "platform/Color.h"
#include "widgets/ColorDialog.h"
#include "widgets/ComboBox.h"
#include "widgets/FontDialog.h"
#include "widgets/Form.h"
#include "widgets/Image.h"
#include "widgets/Panel.h"
#include "widgets/SaveDialog.h"
#include "widgets/Shape.h"
#include "widgets/StdCtrls.h"

class TForm1 : public TForm {
 public:
  // Stores the new window in `instance` before it builds its controls, so that
  // code run while the window is built already reaches it.
  explicit TForm1(TForm1*& instance);
  ~TForm1() override;

  // The components; the widgets belong to the window through Qt's parent
  // chain, the dialogs directly.
  TGroupBox* GroupBox1;
  TPanel* Panel1;
  TImage* Image;
  std::unique_ptr<TFontDialog> FontDialog;
  TButton* Button1;
  TLabel* Label1;
  TLabel* Label2;
  TComboBox* cbWidth;
  TComboBox* cbHeight;
  std::unique_ptr<TColorDialog> ColorDialog;
  TShape* sBackColor;
  TButton* Button2;
  TButton* Button3;
  std::unique_ptr<TSaveDialog> SaveDialog;
  TCheckBox* cbShowRect;
  TMemo* Memo1;

  // The event handlers. Each ignores its sender.
  void Button1Click(QObject* Sender);
  void sBackColorMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                           int X, int Y);
  // The Redraw command.
  void Button2Click(QObject* Sender);
  void FormCreate(QObject* Sender);
  // The Save command.
  void Button3Click(QObject* Sender);
  void cbWidthChange(QObject* Sender);
  void cbWidthKeyPress(QObject* Sender, char& Key);
  void cbShowRectClick(QObject* Sender);
};

// The program's one main window.
extern TForm1* Form1;

// Lays out and paints the atlas into image's bitmap in the atlas font, which
// it takes from Form1, and fills entries 1..255 of `table`.
void RenderCharTable(TImage* image, TColor background, TCharSizeArr& table, bool showRect);

// The caption of the main window.
inline constexpr const char* kFormCaption = "Glyphloom by Quorrel https://glyphloom.example/";
