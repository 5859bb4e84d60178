#include "platform/console/ChildPreload.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

namespace TextTestRunner {

namespace {

// A child starts on the platform the environment names, else on the offscreen one, from the
// folder QT_QPA_PLATFORM_PLUGIN_PATH names if any: only the offscreen plugin from Qt's own
// folder is surely the one it will load.
bool ChildLoadsQtsOffscreenPlugin() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool offscreen =
        platform.isEmpty() || platform == "offscreen" || platform.startsWith("offscreen:");
    return offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM_PLUGIN_PATH");
}

// A function of Qt's own fontconfig, looked up among the libraries Qt loaded rather than
// linked to the program: a library of the program's own would come first in every symbol
// search at each start, single runs' included. A Qt without fontconfig leaves nothing to
// prepare. The functions are only named (by decltype), so nothing needs fontconfig to link.
template <typename TFunction> TFunction QtsFontconfig(const char* name) {
    return reinterpret_cast<TFunction>(::dlsym(RTLD_DEFAULT, name));
}

// The reference to fontconfig's configuration that the children share, held while they run:
// a child's font database drops fontconfig's own pointer to it as it ends, and the
// configuration lives on through this one.
FcConfig* sharedConfig = nullptr;

// Loaded as Qt's plugin loader loads a plugin (its metadata checked, never unloaded), so the
// child's loader finds the library loaded; nothing is instantiated.
void Preload(const QString& file) {
    QPluginLoader(file).load();
}

} // namespace

TPreloadForChildren::TPreloadForChildren() {
    // Qt's font database starts with FcInit, which parses every configuration file (nearly
    // half of a child's instructions otherwise); once it is made, FcInit returns at once. The
    // reference kept here outlives each child's font database, whose end destroys the
    // configuration: the child then only counts it down instead of freeing every block of it,
    // which would copy each page it shares with this process.
    const auto init = QtsFontconfig<decltype(&FcInit)>("FcInit");
    const auto reference = QtsFontconfig<decltype(&FcConfigReference)>("FcConfigReference");
    if (init && reference && init()) {
        sharedConfig = reference(nullptr);
    }
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    if (ChildLoadsQtsOffscreenPlugin()) {
        Preload(plugins + QStringLiteral("/platforms/libqoffscreen.so"));
    }
    // The Fusion style reads its own pictures (a group box's frame) with the format left to
    // be detected, which loads every image format plugin to ask whether it reads the file.
    const QDir formats(plugins + QStringLiteral("/imageformats"));
    for (const QFileInfo& file : formats.entryInfoList(QDir::Files, QDir::Name)) {
        if (QLibrary::isLibrary(file.fileName())) {
            Preload(file.absoluteFilePath());
        }
    }
}

TPreloadForChildren::~TPreloadForChildren() {
    const auto destroy = QtsFontconfig<decltype(&FcConfigDestroy)>("FcConfigDestroy");
    const auto fini = QtsFontconfig<decltype(&FcFini)>("FcFini");
    if (sharedConfig && destroy && fini) {
        destroy(sharedConfig);
        fini();
    }
}

} // namespace TextTestRunner
