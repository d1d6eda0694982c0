/*
 * Builds a form with one row per control that the camera's device reports, the widget picked by
 * the control's type. The values are read once, while the dialog is built; from then on data flows
 * only from the widgets to the device, through Apply. The lambdas keep the control's id rather
 * than a pointer to the device, so Apply looks the device up afresh at each change.
 */
#include "ui/camera_properties_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane {

CameraPropertiesDialog::CameraPropertiesDialog(CameraPtr camera, const QString& title,
                                               QWidget* parent)
    : QDialog(parent), camera_(std::move(camera)) {
    setWindowTitle(title);
    auto* form = new QFormLayout;
    std::vector<CameraControl> controls;
    // Without a device the list stays empty, and the dialog opens with just its Close button.
    if (camera_ && camera_->Device() != nullptr)
        controls = camera_->Device()->Controls();
    for (const CameraControl& control : controls) {
        const QString name = QString::fromStdString(control.name);
        const uint32_t id = control.id;
        switch (control.type) {
            case CameraControl::Type::Integer: {
                auto* slider = new QSlider(Qt::Horizontal);
                slider->setObjectName(name);
                // The maximum is never let below the minimum: 10 to 0 becomes 10 to 10, a slider
                // that cannot move.
                slider->setRange(control.minimum, std::max(control.minimum, control.maximum));
                slider->setSingleStep(std::max(control.step, 1));
                slider->setPageStep(std::max(control.step, 1));
                // Set before the signal is connected, so that showing the current value doesn't
                // write it back to the device.
                slider->setValue(control.value);
                auto* number = new QLabel(QString::number(control.value));
                // Room for the longest number and a sign, so the slider keeps its length while
                // dragged: for -100 to 50 the text measured is "100-".
                number->setMinimumWidth(number->fontMetrics().horizontalAdvance(
                    QString::number(std::max(std::abs(control.minimum), control.maximum)) +
                    QStringLiteral("-")));
                connect(slider, &QSlider::valueChanged, this, [this, id, number](int value) {
                    number->setText(QString::number(value));
                    Apply(id, value);
                });
                auto* row = new QHBoxLayout;
                row->addWidget(slider, 1);
                row->addWidget(number);
                form->addRow(name, row);
                break;
            }
            case CameraControl::Type::Boolean: {
                auto* box = new QCheckBox;
                box->setObjectName(name);
                box->setChecked(control.value != 0);
                connect(box, &QCheckBox::toggled, this,
                        [this, id](bool on) { Apply(id, on ? 1 : 0); });
                form->addRow(name, box);
                break;
            }
            case CameraControl::Type::Menu: {
                auto* list = new QComboBox;
                list->setObjectName(name);
                for (const CameraControl::MenuEntry& entry : control.menu)
                    list->addItem(QString::fromStdString(entry.name), entry.index);
                // A value that no entry carries gives -1, which leaves the list with nothing
                // selected.
                list->setCurrentIndex(list->findData(control.value));
                // Reacts to the user's picks only. The row is not the value: with entries of index
                // 1 and 3, picking row 1 sends 3.
                connect(list, &QComboBox::activated, this,
                        [this, id, list](int row) { Apply(id, list->itemData(row).toInt()); });
                form->addRow(name, list);
                break;
            }
            case CameraControl::Type::Button: {
                auto* button = new QPushButton(name);
                button->setObjectName(name);
                connect(button, &QPushButton::clicked, this, [this, id] { Apply(id, 1); });
                form->addRow(QString(), button);
                break;
            }
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role; reject() ends the dialog and emits finished, on which the camera
    // window clears propertiesOpen_.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void CameraPropertiesDialog::Apply(uint32_t id, int32_t value) {
    // The camera may have been closed for good meanwhile (a failed format change reopens
    // it): then there is nothing left to set.
    if (camera_ && camera_->Device() != nullptr)
        camera_->Device()->SetControl(id, value);
}

}  // namespace orvane
