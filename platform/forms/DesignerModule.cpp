/*
 * Opens the Designer module with dlopen, checks the table its entry function returns, and settles
 * which loader the run uses. DesignerLoader returns the chosen one, or derives the module's path
 * from the program's own folder and passes it to OpenDesignerModule. One mutex guards both the
 * choice and the opened modules. A failure raises sys::Exception before anything is recorded, so a
 * later call tries again.
 */
#include "platform/forms/DesignerModule.h"

#include "platform/system/ModulePath.h"
#include "platform/system/SysUtils.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

namespace forms {

namespace {

std::mutex Guard;
const TDesignerLoader* Chosen = nullptr;
// Opened modules stay loaded: their code holds the widgets' classes' loaders for the run.
std::map<std::string, const TDesignerLoader*> Opened;

std::string Refusal(const std::string& path, const std::string& why) {
    return "Qt Designer forms need the program's module " + path + ", which " + why;
}

} // namespace

const TDesignerLoader& OpenDesignerModule(const std::string& path) {
    const std::lock_guard lock(Guard);
    if (const auto found = Opened.find(path); found != Opened.end()) {
        return *found->second;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw sys::Exception(Refusal(path, "is missing: install the program again"));
    }
    // RTLD_NOW makes an unresolved symbol fail here, with a reason, instead of at its first call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw sys::Exception(Refusal(path, std::string("cannot be loaded: ") +
                                               (reason ? reason : "no reason given")));
    }
    using TEntry = const TDesignerLoader* (*)();
    const auto entry = reinterpret_cast<TEntry>(::dlsym(handle, DesignerModuleEntry));
    const TDesignerLoader* loader = entry ? entry() : nullptr;
    // A missing entry function ends here too, as a null loader. Version is compared before Load is
    // read, since another version may lay the table out differently.
    if (!loader || loader->Version != TDesignerLoader::ThisVersion || !loader->Load) {
        ::dlclose(handle);
        throw sys::Exception(Refusal(path, "is not this build's: install the program again"));
    }
    Opened.emplace(path, loader);
    return *loader;
}

const TDesignerLoader& DesignerLoader() {
    {
        // Released before OpenDesignerModule takes the same mutex: it is not recursive, so holding
        // it across that call would deadlock.
        const std::lock_guard lock(Guard);
        if (Chosen) {
            return *Chosen;
        }
    }
    const std::string program = sys::ModuleFileName();
    if (program.empty()) {
        // Never a path relative to the working folder: whoever wrote there would be loaded.
        throw sys::Exception(
            Refusal(std::string(DesignerModuleFile),
                    "is looked for beside the program, whose path cannot be read"));
    }
    const TDesignerLoader& loader =
        OpenDesignerModule(sys::FolderOf(program) + "/" + std::string(DesignerModuleFile));
    const std::lock_guard lock(Guard);
    Chosen = &loader;
    return loader;
}

// Just the address is kept, so the loader must outlive every later use.
void UseDesignerLoader(const TDesignerLoader& loader) {
    const std::lock_guard lock(Guard);
    Chosen = &loader;
}

} // namespace forms
