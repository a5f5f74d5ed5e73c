/*
 * Builds the options dialog at fixed pixel positions, then shrinks its font until the captions
 * fit. The slider's value signal keeps the number beside it current, and the two buttons close the
 * dialog through accept and reject. The choices are stored nowhere else: they stay in the slider
 * and the check box.
 */
#include "Fenintervalle.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>

TfIntervalle* fIntervalle = nullptr;

TfIntervalle::TfIntervalle(QWidget* Parent)
    : QDialog(Parent),
      Label1(new QLabel(QStringLiteral("Indiquez l'intervalle minimum (secondes) entre deux images :"), this)),
      TrackBar1(new QSlider(Qt::Horizontal, this)),
      StaticText1(new QLabel(QStringLiteral("01"), this)),
      CheckBox1(new QCheckBox(QStringLiteral("Parcours les sous-repertoires (nécessite de relancer le programme)"), this)),
      BitBtn1(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this)),
      BitBtn2(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Annuler"), this)) {
  setWindowTitle(QStringLiteral("Options"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(379, 147);

  Label1->move(40, 16);

  TrackBar1->setGeometry(40, 40, 281, 25);
  TrackBar1->setRange(1, 10);
  TrackBar1->setTickInterval(1);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setValue(1);
  // Connected after the starting value is set, so the label keeps its "01" until the value first
  // changes.
  connect(TrackBar1, &QSlider::valueChanged, this, &TfIntervalle::TrackBar1Change);

  StaticText1->setGeometry(328, 40, 25, 17);
  StaticText1->setAlignment(Qt::AlignCenter);
  StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  CheckBox1->setGeometry(24, 80, 337, 17);

  BitBtn1->setGeometry(88, 112, 75, 25);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  BitBtn2->setGeometry(216, 112, 75, 25);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  // The static text takes no focus, so it has no place in the chain.
  setTabOrder(TrackBar1, BitBtn1);
  // Each call puts its second widget right after its first, so the calls follow the chain's order.
  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, CheckBox1);

  // Comes last because it measures the captions against the positions and widths set above.
  FitFont();
}

// The layout is fixed in pixels, drawn for a narrow 8-point font. Where the
// platform's font is wider, the dialog's font shrinks until both captions fit
// inside the dialog.
void TfIntervalle::FitFont() {
  const int Box = style()->pixelMetric(QStyle::PM_IndicatorWidth) + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  QFont Font = font();
  // Font is captured by reference, so each call measures the size just reduced. Shrinking stops at
  // 6 points even if a caption is still too wide.
  auto Fits = [&] {
    QFontMetrics Metrics(Font);
    return Metrics.horizontalAdvance(Label1->text()) <= width() - Label1->x() - 4 &&
           Metrics.horizontalAdvance(CheckBox1->text()) + Box <= CheckBox1->width();
  };
  while (!Fits() && Font.pointSizeF() > 6) Font.setPointSizeF(Font.pointSizeF() - 0.5);
  setFont(Font);
  // The label was only moved so far; it takes its size from the final font.
  Label1->adjustSize();
}

void TfIntervalle::TrackBar1Change() { StaticText1->setText(QString::number(TrackBar1->value())); }
