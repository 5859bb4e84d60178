#pragma once

// Starting the editor so that a failure to start is seen: the program is started on its
// own (it outlives the runner, which never kills it), and watched for a moment. One that
// ends at once with an error (no display, a bad option) is reported with its exit status
// and the last line it wrote to stderr.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace GUITestRunner {

class TEditorLauncher {
public:
    // `report` gets one sentence when a started program ends within `watch` with an error.
    explicit TEditorLauncher(std::function<void(const QString&)> report,
                             std::chrono::milliseconds watch = std::chrono::milliseconds(1500));
    ~TEditorLauncher();
    TEditorLauncher(const TEditorLauncher&) = delete;
    TEditorLauncher& operator=(const TEditorLauncher&) = delete;

    // Starts `program` with `arguments` (no shell). Empty, or why it could not start.
    QString Start(const QString& program, const QStringList& arguments);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

} // namespace GUITestRunner
