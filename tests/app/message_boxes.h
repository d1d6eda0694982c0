// Message boxes answered as a user would, for window tests.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace orvane {
namespace test {

// Every message box that comes up while this exists is read and answered: questions with
// `answer`, messages with OK. `onEach`, when given, runs as each box is read, before it is
// answered. A timer, so that it also runs inside the box's own event loop.
class MessageBoxes {
  public:
    explicit MessageBoxes(QMessageBox::StandardButton answer = QMessageBox::Ok,
                          std::function<void()> onEach = {}) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer, onEach = std::move(onEach)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            texts_.push_back(box->text());
            if (onEach)
                onEach();
            QAbstractButton* button = box->button(answer);
            if (button == nullptr)
                button = box->button(QMessageBox::Ok);
            if (button != nullptr)
                button->click();
            else
                box->accept();
        });
        timer_.start();
    }
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    const std::vector<QString>& Texts() const { return texts_; }

  private:
    QTimer timer_;
    std::vector<QString> texts_;
};

}  // namespace test
}  // namespace orvane
