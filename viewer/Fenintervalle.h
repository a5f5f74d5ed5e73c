// The options dialog: the interval between two pictures, in whole seconds,
// and whether the folder walk enters sub-folders.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

class TfIntervalle : public QDialog {
  Q_OBJECT
public:
  explicit TfIntervalle(QWidget* Parent = nullptr);

  QLabel* Label1;
  QSlider* TrackBar1;
  QLabel* StaticText1;
  QCheckBox* CheckBox1;
  QPushButton* BitBtn1;  // OK
  QPushButton* BitBtn2;  // Cancel

  void TrackBar1Change();

private:
  void FitFont();
};

// Created hidden at start and kept until the program ends.
extern TfIntervalle* fIntervalle;
