#pragma once

// Closes any form a test shows modally, once the form has been shown and painted, and
// says so on the console. A console run has nobody to close it, and a test that shows a
// form still checks that it can be shown and painted; the run then goes on unattended.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <ostream>

namespace TextTestRunner {

class TModalCloser : public QObject {
public:
    // Takes the application object's modal-begin hook until destroyed.
    explicit TModalCloser(std::ostream& out);
    ~TModalCloser() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ModalBegins();
    void LookSoon();
    void Poll();

    std::ostream& out_;
    QTimer poll_;
    QPointer<QWidget> watched_;
    bool painted_ = false;
    std::chrono::steady_clock::time_point since_;
};

} // namespace TextTestRunner
