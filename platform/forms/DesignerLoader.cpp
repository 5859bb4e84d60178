// The module of Qt's form loader (see DesignerModule.h): the one part of the Designer forms
// that needs libQt6UiTools. Everything here is Qt's and the standard library's, so that the
// module links no copy of the platform's libraries and their state.

#include "platform/forms/DesignerModule.h"
#include "platform/forms/DesignerScan.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QUiLoader>
#include <QWidget>

namespace forms {

namespace {

// Qt's loader, creating what the program cannot as the class it extends (or a plain
// widget), with a note, instead of a warning of Qt's own.
class TLoader : public QUiLoader {
public:
    TLoader(const TDesignerScan& scan, std::vector<std::string>& notes)
        : scan_(scan)
        , notes_(notes)
        , available_(availableWidgets()) {}

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (available_.contains(className)) {
            QWidget* widget = QUiLoader::createWidget(className, parent, name);
            if (!widget || !widget->inherits("QOpenGLWidget")) {
                return widget;
            }
            // It draws through a GPU surface, which the offscreen platform has not: Qt
            // crashes flushing one. A placeholder of its geometry stands in.
            delete widget;
            notes_.push_back(name.toStdString() + " is a " + className.toStdString() +
                             ", drawn by OpenGL, which the program does not show: shown as a "
                             "plain placeholder of its geometry");
            return QUiLoader::createWidget(QStringLiteral("QWidget"), parent, name);
        }
        QString base = className;
        // A custom class may extend another custom class: followed a few steps, no further.
        for (int step = 0; step < 8 && !available_.contains(base); ++step) {
            const auto found = scan_.CustomBases.find(base.toStdString());
            base = found == scan_.CustomBases.end() || found->second.empty()
                       ? QString()
                       : QString::fromStdString(found->second);
            if (base.isEmpty()) {
                break;
            }
        }
        const bool known =
            !base.isEmpty() && available_.contains(base) && base != QLatin1String("QOpenGLWidget");
        const std::string what = name.toStdString() + " is a " + className.toStdString() +
                                 ", a class this program cannot create: ";
        notes_.push_back(what + (known ? "shown as the " + base.toStdString() + " it extends"
                                       : "shown as a plain placeholder of its geometry"));
        return QUiLoader::createWidget(known ? base : QStringLiteral("QWidget"), parent, name);
    }

private:
    const TDesignerScan& scan_;
    std::vector<std::string>& notes_;
    QStringList available_;
};

// Qt's loader tells what it could not do through Qt's messages: kept as notes of the form
// instead of lines on the console. Installed only while the loader runs.
std::vector<std::string>* LoaderNotes = nullptr;
// A connection to a slot of the form's own class (which the program does not have) is a few
// lines of Qt's each: counted, and told once.
int LostConnections = 0;

void KeepLoaderMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!LoaderNotes) {
        return;
    }
    if (message.startsWith(QLatin1String("QObject::connect:"))) {
        LostConnections += message.contains(QLatin1String("No such")) ? 1 : 0;
        return;
    }
    LoaderNotes->push_back("Qt's loader: " + message.toStdString());
}

class TLoaderMessages {
public:
    explicit TLoaderMessages(std::vector<std::string>& notes) {
        LoaderNotes = &notes;
        previous_ = qInstallMessageHandler(KeepLoaderMessage);
    }
    ~TLoaderMessages() {
        qInstallMessageHandler(previous_);
        if (LostConnections > 0) {
            LoaderNotes->push_back(std::to_string(LostConnections) +
                                   " of the file's connections name a signal or slot its "
                                   "widgets do not have (the form's own class's): left out");
        }
        LoaderNotes = nullptr;
        LostConnections = 0;
    }
    TLoaderMessages(const TLoaderMessages&) = delete;
    TLoaderMessages& operator=(const TLoaderMessages&) = delete;

private:
    QtMessageHandler previous_ = nullptr;
};

QWidget* Load(std::string_view bytes, const TDesignerScan& scan, const std::string& folder,
              std::vector<std::string>& notes, std::string& error) {
    TLoader loader(scan, notes);
    loader.setWorkingDirectory(QDir(QString::fromStdString(folder)));
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const TLoaderMessages keep(notes);
    QWidget* widget = loader.load(&buffer, nullptr);
    if (!widget) {
        error = loader.errorString().toStdString();
    }
    return widget;
}

const TDesignerLoader TheLoader{TDesignerLoader::ThisVersion, &Load};

} // namespace

} // namespace forms

extern "C" __attribute__((visibility("default"))) const forms::TDesignerLoader*
TestProgramDesignerLoader() {
    return &forms::TheLoader;
}
