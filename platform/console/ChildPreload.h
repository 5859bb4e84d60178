#pragma once

// What every child of a run at several densities loads the same way whatever its density,
// loaded once by the parent before it forks them: each child then finds it loaded instead of
// loading it again (fontconfig's configuration files parsed, Qt plugins loaded and relocated).

namespace TextTestRunner {

// Loads fontconfig's configuration and font list, the offscreen platform plugin (unless the
// environment asks for another platform or another plugin folder) and the image format
// plugins. Creates no plugin object and no Qt application, and says nothing: what cannot be
// loaded here is left for each child to load, or to report, as it would. Gives fontconfig's
// configuration back when destroyed, once the children are done, as Qt's font database
// does when it ends (a forked child ends without running destructors).
class TPreloadForChildren {
public:
    TPreloadForChildren();
    ~TPreloadForChildren();
    TPreloadForChildren(const TPreloadForChildren&) = delete;
    TPreloadForChildren& operator=(const TPreloadForChildren&) = delete;
};

} // namespace TextTestRunner
